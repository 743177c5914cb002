#pragma once

#include <mutex>
#include <thread>

#include "cefstub/CefStandIn.h"
#include "include/cef_app.h"

namespace cefstub {

// The start and stop of the runtime in this process: CefExecuteProcess,
// CefInitialize, CefShutdown and their kin, with what they were given, kept
// for the tests.
class ProcessLife {
public:
    void enableHighDpi();
    int executeProcess(const CefMainArgs& args, CefRefPtr<CefApp> app);
    bool initialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> app);
    void shutdown();
    void quitMessageLoop();

    bool running();
    // The application object that serves the renderer: CefExecuteProcess's,
    // or CefInitialize's when there was none.
    CefRefPtr<CefApp> rendererApp();
    void count(int CefStandIn::Calls::*call);

    // For CefStandIn.
    void setInitializeResult(bool succeed);
    CefStandIn::Calls calls();
    void resetCalls();
    HINSTANCE lastMainArgsInstance();
    CefSettings lastSettings();
    CefRefPtr<CefApp> executeProcessApp();
    CefRefPtr<CefApp> initializeApp();

private:
    static void prepareEngine();

    std::mutex mutex;
    CefStandIn::Calls counts;
    bool initializeSucceeds = true;
    bool isRunning = false;
    std::thread::id initThread;
    HINSTANCE lastInstance = nullptr;
    CefSettings settings;
    CefRefPtr<CefApp> executeApp;
    CefRefPtr<CefApp> initApp;
};

}  // namespace cefstub
