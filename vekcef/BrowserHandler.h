#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "include/cef_client.h"
#include "platform/windows.h"

// The one CEF client of the process, for every browser: keeps the open
// browsers and passes title changes and page calls to each browser's host
// window. Lives while a browser or a caller holds a reference.
class BrowserHandler : public CefClient,
                       public CefDisplayHandler,
                       public CefLifeSpanHandler,
                       public CefLoadHandler {
public:
    // The handler that exists now, or null when there is none and create is
    // false. Safe on any thread while CEF's UI thread drops its references.
    static CefRefPtr<BrowserHandler> current(bool create);

    // The oldest open browser whose window is a child of host, or null.
    CefRefPtr<CefBrowser> browserIn(HWND host);

    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                  CefRefPtr<CefProcessMessage> message) override;

    void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;

    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    bool DoClose(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                     const CefString& errorText, const CefString& failedUrl) override;

    // CEF reference counting, with the last release and current() serialised
    // so that current() never hands out a handler that is being deleted.
    void AddRef() const override;
    bool Release() const override;
    bool HasOneRef() const override;

private:
    BrowserHandler();
    ~BrowserHandler() override;

    mutable std::atomic<int> refs{0};
    std::mutex browsersMutex;
    std::vector<CefRefPtr<CefBrowser>> browsers;  // creation order
};
