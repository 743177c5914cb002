/*
 * Forwards each call by browser id to the runtime's browser table, so a frame keeps no state but
 * its id and side, and is valid only while the table still finds its browser.
 */
#include "FrameImpl.h"

#include "BrowserImpl.h"
#include "Runtime.h"

namespace cefstub {

bool FrameImpl::IsValid() {
    return Runtime::ins().browsers.browser(browserId) != nullptr;
}

CefString FrameImpl::GetURL() {
    return Runtime::ins().browsers.url(browserId);
}

CefRefPtr<CefBrowser> FrameImpl::GetBrowser() {
    // The render side gets a new render-side browser object of the same id, not the table's.
    if (renderSide) {
        return new BrowserImpl(browserId, true, nullptr);
    }
    return Runtime::ins().browsers.browser(browserId);
}

void FrameImpl::LoadURL(const CefString& url) {
    Runtime::ins().browsers.loadUrl(browserId, url.ToString());
}

void FrameImpl::LoadString(const CefString& string_val, const CefString& url) {
    Runtime::ins().browsers.loadString(browserId, string_val.ToString(), url.ToString());
}

}  // namespace cefstub
