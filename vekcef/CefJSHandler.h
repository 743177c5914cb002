#pragma once

#include "include/cef_v8.h"

// The native side of the pages' extension, on the renderer's render thread.
class CefJSHandler : public CefV8Handler {
public:
    bool Execute(const CefString& name, CefRefPtr<CefV8Value> object,
                 const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                 CefString& exception) override;

private:
    IMPLEMENT_REFCOUNTING(CefJSHandler);
};
