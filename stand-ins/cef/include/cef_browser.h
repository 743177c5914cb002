#pragma once

#include "include/cef_base.h"
#include "include/cef_frame.h"
#include "include/cef_process_message.h"
#include "include/cef_request_context.h"
#include "include/internal/cef_types_wrappers.h"

class CefBrowserHost;
class CefClient;

// A browser. In the browser process every browser has a host; in a renderer
// GetHost answers null.
class CefBrowser : public virtual CefBase {
public:
    virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
    virtual int GetIdentifier() = 0;
    virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
    virtual bool IsLoading() = 0;
    virtual void StopLoad() = 0;
    virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
    virtual bool SendProcessMessage(CefProcessId target_process,
                                    CefRefPtr<CefProcessMessage> message) = 0;
};

// The browser-process side of a browser.
class CefBrowserHost : public virtual CefBase {
public:
    // Asynchronous: the browser is made on the runtime's UI thread, which then
    // calls CefLifeSpanHandler::OnAfterCreated. False when the runtime is not
    // running.
    static bool CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                              const CefString& url, const CefBrowserSettings& settings,
                              CefRefPtr<CefRequestContext> request_context);

    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    // Asks the client's CefLifeSpanHandler::DoClose first unless force_close.
    virtual void CloseBrowser(bool force_close) = 0;
    virtual CefWindowHandle GetWindowHandle() = 0;
    virtual CefRefPtr<CefClient> GetClient() = 0;
};
