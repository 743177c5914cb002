#pragma once

#include "include/cef_base.h"

// A request context; browsers created without one use the global context.
class CefRequestContext : public virtual CefBase {
public:
    virtual bool IsGlobal() = 0;
};
