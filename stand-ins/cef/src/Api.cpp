// The runtime's process-level entry points.
#include "Runtime.h"
#include "include/cef_app.h"
#include "include/cef_v8.h"

using cefstub::Runtime;

void CefEnableHighDPISupport() {
    Runtime::ins().process.enableHighDpi();
}

// Forwards to the process part of the runtime singleton and returns its answer; the sandbox
// pointer is accepted and ignored.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application,
                      void* windows_sandbox_info) {
    (void)windows_sandbox_info;
    return Runtime::ins().process.executeProcess(args, application);
}

// Forwards to the process part like CefExecuteProcess and returns its result; the sandbox pointer
// is ignored here too.
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings,
                   CefRefPtr<CefApp> application, void* windows_sandbox_info) {
    (void)windows_sandbox_info;
    return Runtime::ins().process.initialize(args, settings, application);
}

void CefShutdown() {
    Runtime::ins().process.shutdown();
}

void CefQuitMessageLoop() {
    Runtime::ins().process.quitMessageLoop();
}

bool CefRegisterExtension(const CefString& extension_name, const CefString& javascript_code,
                          CefRefPtr<CefV8Handler> handler) {
    // The name and code are converted from UTF-16 to UTF-8 before the bridge registers them;
    // CefStandIn::extensions later lists what the bridge holds.
    return Runtime::ins().bridge.registerExtension(extension_name.ToString(),
                                                   javascript_code.ToString(), handler);
}
