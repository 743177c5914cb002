#pragma once

#include "include/cef_base.h"

// Renderer events, on the render thread.
class CefRenderProcessHandler : public virtual CefBase {
public:
    // Once per renderer, before any page's script runs: the time to register
    // extensions.
    virtual void OnWebKitInitialized() {}
};
