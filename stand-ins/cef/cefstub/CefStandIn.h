// Control and inspection of the stand-in CEF runtime, for tests. Nothing here
// belongs to CEF's own interface.
//
// The browser process's UI thread is a thread of its own (multi-threaded
// message loop); browser windows are Qt WebEngine views on the GUI thread,
// and the engine loads and runs pages in helper processes of its own. The
// renderer side of CEF (the extensions and their native handlers) runs
// in-process on a render thread of its own, with the application object that
// CefExecuteProcess was given (or CefInitialize's, when there was none); a
// page's script reaches the native functions through a script injected into
// every frame before the page's own.
//
// Unlike CEF, the runtime may be initialised again after CefShutdown, so that
// one test program can go through several runs; and it offers only the
// multi-threaded message loop (there is no CefRunMessageLoop).
#pragma once

#include <string>
#include <vector>

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_v8.h"

class CefStandIn {
public:
    struct Calls {
        int enableHighDpi = 0;
        int executeProcess = 0;
        int initialize = 0;
        int shutdown = 0;
        int quitMessageLoop = 0;
        int createBrowser = 0;
    };

    struct LoadError {
        int code = 0;
        std::string text;
        std::string url;
    };

    // An open browser, as the runtime sees it.
    struct Browser {
        int id = 0;
        HWND window = nullptr;
        HWND parent = nullptr;
        bool created = false;  // OnAfterCreated has returned
        bool loading = false;
        std::string url;                    // address of the page shown or being loaded
        std::string title;                  // last title reported through OnTitleChange
        int titleChanges = 0;               // OnTitleChange calls that have returned
        int loadsFinished = 0;              // pages shown, by load or LoadString;
                                            // an HTTP error answer is a page too
        std::vector<LoadError> loadErrors;  // OnLoadError calls that have returned
        CefRefPtr<CefBrowser> browser;
    };

    struct Extension {
        std::string name;
        std::string code;
        std::vector<std::string> natives;  // names declared "native function"
        CefRefPtr<CefV8Handler> handler;
    };

    // While false, CefInitialize fails (answers false and starts nothing).
    static void setInitializeResult(bool succeed);
    static Calls calls();
    static void resetCalls();

    static bool initialized();
    static HINSTANCE lastMainArgsInstance();
    static CefSettings lastSettings();
    // The application objects last given to CefExecuteProcess and CefInitialize.
    static CefRefPtr<CefApp> executeProcessApp();
    static CefRefPtr<CefApp> initializeApp();

    // Open browsers in creation order.
    static std::vector<Browser> browsers();
    // Extensions registered in this process (the renderer's, or a sub-process's).
    static std::vector<Extension> extensions();

    // Waits until the render thread and then the UI thread have run all they
    // were given before the call, serving the GUI thread's events meanwhile
    // when called there. False on time-out.
    static bool flush(int timeoutMs = 5000);

    // Runs script in the main frame of browser browserId's page, as the page's
    // own script, and waits for its value, converted to text by the page
    // (String(value)); a thrown exception gives "exception: " and its text.
    // Empty on time-out or when the browser has no window.
    static std::string evaluate(int browserId, const std::string& script, int timeoutMs = 10000);

    // The token with which the injected answerer's prompts reach the native
    // functions; page script never learns it. For tests that hand the bridge
    // requests of their own making.
    static std::string bridgeToken();
};
