/*
 * The browser-process object gets a host and the renderer object none, and both get a main frame
 * with the same id. Loading state and stopping come from the runtime's browser table, and messages
 * go to the browser process only from the renderer side.
 */
#include "BrowserImpl.h"

#include "BrowserHostImpl.h"
#include "FrameImpl.h"
#include "Runtime.h"

namespace cefstub {

BrowserImpl::BrowserImpl(int id, bool renderSide, CefWindowHandle window)
    : id(id),
      renderSide(renderSide),
      host(renderSide ? nullptr : new BrowserHostImpl(id, window)),
      frame(new FrameImpl(id, renderSide)) {}

bool BrowserImpl::IsSame(CefRefPtr<CefBrowser> that) {
    // Identity is the identifier alone, so the two sides' objects for one browser compare the
    // same.
    return that && that->GetIdentifier() == id;
}

bool BrowserImpl::IsLoading() {
    return Runtime::ins().browsers.isLoading(id);
}

void BrowserImpl::StopLoad() {
    Runtime::ins().browsers.stopLoad(id);
}

bool BrowserImpl::SendProcessMessage(CefProcessId target_process,
                                     CefRefPtr<CefProcessMessage> message) {
    // The renderers here run no process-message handler of their own.
    if (!renderSide || target_process != PID_BROWSER || !message) {
        return false;
    }
    return Runtime::ins().browsers.sendToBrowserProcess(id, message);
}

}  // namespace cefstub
