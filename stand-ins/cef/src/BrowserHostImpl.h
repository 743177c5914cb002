/*
 * Browser-process host of one browser, holding only the identifier and window fixed at
 * construction; anything else it answers by asking the runtime's browser table for that
 * identifier.
 */
#pragma once

#include "include/cef_browser.h"
#include "include/cef_client.h"

namespace cefstub {

class BrowserHostImpl : public CefBrowserHost {
public:
    BrowserHostImpl(int id, CefWindowHandle window) : id(id), window(window) {}

    // Null once the browser has closed.
    CefRefPtr<CefBrowser> GetBrowser() override;
    void CloseBrowser(bool force_close) override;
    CefWindowHandle GetWindowHandle() override { return window; }
    CefRefPtr<CefClient> GetClient() override;

private:
    const int id;
    const CefWindowHandle window;

    IMPLEMENT_REFCOUNTING(BrowserHostImpl);
};

}  // namespace cefstub
