#pragma once

#include "include/cef_base.h"

// Browser-process events.
class CefBrowserProcessHandler : public virtual CefBase {
public:
    // On the UI thread once the runtime's context is ready.
    virtual void OnContextInitialized() {}
};
