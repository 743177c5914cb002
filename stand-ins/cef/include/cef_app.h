#pragma once

#include "include/cef_base.h"
#include "include/cef_browser_process_handler.h"
#include "include/cef_render_process_handler.h"
#include "include/internal/cef_types_wrappers.h"

// The application's handlers for the process kinds.
class CefApp : public virtual CefBase {
public:
    virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
    virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// With a sub-process switch on the command line ("--type=renderer" and the
// others), runs that process to its end and returns its exit code (0 or more);
// in the browser process returns -1 at once.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application,
                      void* windows_sandbox_info);

// Starts the runtime in the browser process; with multi_threaded_message_loop
// the runtime runs its own UI thread. False on failure.
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings,
                   CefRefPtr<CefApp> application, void* windows_sandbox_info);

// Closes the remaining browsers and stops the runtime; on the thread that
// called CefInitialize.
void CefShutdown();

// Ends CefRunMessageLoop; only for the single-threaded message loop, on the
// thread that called CefInitialize.
void CefQuitMessageLoop();

void CefEnableHighDPISupport();
