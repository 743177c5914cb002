/*
 * Host calls resolve through the browser's identifier in the runtime's browser table, so the
 * browser and client come back null once the table has dropped that id. CreateBrowser passes
 * window info, client and a UTF-8 address to the table, ignoring settings and request context.
 */
#include "BrowserHostImpl.h"

#include "Runtime.h"

namespace cefstub {

CefRefPtr<CefBrowser> BrowserHostImpl::GetBrowser() {
    return Runtime::ins().browsers.browser(id);
}

void BrowserHostImpl::CloseBrowser(bool force_close) {
    Runtime::ins().browsers.closeBrowser(id, force_close);
}

CefRefPtr<CefClient> BrowserHostImpl::GetClient() {
    return Runtime::ins().browsers.client(id);
}

}  // namespace cefstub

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                   const CefString& url, const CefBrowserSettings& settings,
                                   CefRefPtr<CefRequestContext> request_context) {
    (void)settings;
    (void)request_context;
    return cefstub::Runtime::ins().browsers.createBrowser(windowInfo, client, url.ToString());
}
