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

    // The room the shader cache's folder must have free for the cache to be
    // used.
    static constexpr unsigned long long kShaderCacheRoom = 64ull << 20;

private:
    static void prepareEngine();
    // Software rendering (Mesa) keeps compiled shaders in a cache on disk
    // whose index it maps into memory: on a full disk a write into that
    // mapping kills the process (SIGBUS). Where the cache's folder has less
    // than kShaderCacheRoom free, or cannot be written, the cache is turned
    // off for this process and the engine's processes it starts.
    static void keepShaderCacheOffAFullDisk();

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
