#pragma once

#include "include/cef_app.h"

// The application object of CEF's sub-processes; in a renderer it registers the
// JavaScript extension through which pages call the program.
class RenderApp : public CefApp, public CefRenderProcessHandler {
public:
    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
    void OnWebKitInitialized() override;

private:
    IMPLEMENT_REFCOUNTING(RenderApp);
};
