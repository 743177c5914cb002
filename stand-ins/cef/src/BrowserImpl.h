#pragma once

#include "include/cef_browser.h"

namespace cefstub {

// A browser as one side sees it: the browser process (with a host) or the
// renderer (without). Both sides name the same browser by its identifier.
class BrowserImpl : public CefBrowser {
public:
    BrowserImpl(int id, bool renderSide, CefWindowHandle window);

    CefRefPtr<CefBrowserHost> GetHost() override { return host; }
    int GetIdentifier() override { return id; }
    bool IsSame(CefRefPtr<CefBrowser> that) override;
    bool IsLoading() override;
    void StopLoad() override;
    CefRefPtr<CefFrame> GetMainFrame() override { return frame; }
    bool SendProcessMessage(CefProcessId target_process,
                            CefRefPtr<CefProcessMessage> message) override;

private:
    const int id;
    const bool renderSide;
    const CefRefPtr<CefBrowserHost> host;
    const CefRefPtr<CefFrame> frame;

    IMPLEMENT_REFCOUNTING(BrowserImpl);
};

}  // namespace cefstub
