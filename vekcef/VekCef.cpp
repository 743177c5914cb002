/*
 * Implements the public entry points on top of CEF. init either runs a whole CEF sub-process and
 * reports its result, or, in the browser process, starts CEF and stores the ClientApp and the
 * start result in the BrowserRuntime singleton. openTab and resizeTab return at once unless that
 * runtime reports ready; they place browsers as child windows of the caller's window and find them
 * again through the BrowserHandler. loadURL wraps openTab in a self-deleting QH5View, and quit
 * clears the initialized flag before shutting CEF down.
 */
#include "VekCef.h"

#include <string>

#include "BrowserHandler.h"
#include "BrowserRuntime.h"
#include "QH5View.h"
#include "RenderApp.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "platform/windows.h"

namespace {

// Child, visible, clipping children and siblings, tab stop.
constexpr DWORD kTabStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP;
// Compilation stops if the combined flags ever differ from the pinned value.
static_assert(kTabStyle == 0x56010000, "style of a tab's browser window");

}  // namespace

namespace VEKCEF {

int init() {
    CefEnableHighDPISupport();
    const CefMainArgs mainArgs(GetModuleHandleW(nullptr));
    CefRefPtr<RenderApp> renderApp(new RenderApp);
    // CEF starts further copies of this program as its sub-processes; in one of
    // them this runs the whole sub-process.
    const int rc = CefExecuteProcess(mainArgs, renderApp.get(), nullptr);
    // A result of 0 or more means this was a sub-process that has already run to its end; only the
    // browser process, with a negative result, goes on.
    if (rc >= 0) {
        return rc;
    }

    CefSettings settings;
    settings.no_sandbox = 1;
    // CEF runs its browser UI on its own thread, so the caller's Qt event loop never has to pump
    // CEF.
    settings.multi_threaded_message_loop = 1;
    BrowserRuntime& runtime = BrowserRuntime::ins();
    runtime.app = new ClientApp;
    // The runtime keeps the app alive past this call; a failed start only leaves initialized
    // false, and the negative rc is still returned, so the caller treats this as the browser
    // process either way.
    runtime.initialized = CefInitialize(mainArgs, settings, runtime.app.get(), nullptr);
    return rc;
}

void quit() {
    BrowserRuntime::ins().initialized = false;
    CefShutdown();
}

void openTab(std::intptr_t hwnd, int width, int height, const char* url) {
    if (!BrowserRuntime::ins().ready()) {
        return;
    }
    CefRefPtr<BrowserHandler> handler = BrowserHandler::current(true);

    CefWindowInfo windowInfo;
    windowInfo.parent_window = reinterpret_cast<HWND>(hwnd);
    windowInfo.style = kTabStyle;
    windowInfo.x = 0;
    windowInfo.y = 0;
    windowInfo.width = width;
    windowInfo.height = height;
    const CefBrowserSettings browserSettings;
    // A null url becomes an empty address, so the browser opens with no page loaded.
    const CefString address(std::string(url ? url : ""));

    // Creation is asynchronous: until the handler has been told of the new browser, resizeTab
    // finds nothing in this window and does nothing.
    CefBrowserHost::CreateBrowser(windowInfo, handler.get(), address, browserSettings, nullptr);
}

void resizeTab(std::intptr_t hwnd, int width, int height) {
    if (!BrowserRuntime::ins().ready()) {
        return;
    }
    CefRefPtr<BrowserHandler> handler = BrowserHandler::current(false);
    if (!handler) {
        return;
    }
    CefRefPtr<CefBrowser> browser = handler->browserIn(reinterpret_cast<HWND>(hwnd));
    if (!browser) {
        return;
    }
    // Moves the browser back to (0, 0) as well as sizing it; HWND_TOP puts it above its sibling
    // browsers, and SWP_FRAMECHANGED makes Windows recompute the window's frame.
    SetWindowPos(browser->GetHost()->GetWindowHandle(), HWND_TOP, 0, 0, width, height,
                 SWP_FRAMECHANGED);
}

void loadURL(const char* url, int width, int height) {
    // The view deletes itself when closed, so the pointer is deliberately not kept.
    auto* view = new QH5View;
    view->resize(width, height);
    view->open(url);
}

}  // namespace VEKCEF
