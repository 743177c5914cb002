#pragma once

#include "include/cef_v8.h"

namespace cefstub {

// The script context of a renderer's page; current on the render thread while
// one of the page's calls runs.
class V8ContextImpl : public CefV8Context {
public:
    explicit V8ContextImpl(CefRefPtr<CefBrowser> browser) : browser(browser) {}

    bool IsValid() override { return true; }
    CefRefPtr<CefBrowser> GetBrowser() override { return browser; }
    CefRefPtr<CefFrame> GetFrame() override { return browser->GetMainFrame(); }

    static CefRefPtr<CefV8Context> current();

    // Makes a context current for its lifetime.
    class Scope {
    public:
        explicit Scope(CefRefPtr<CefV8Context> context);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CefRefPtr<CefV8Context> previous;
    };

private:
    const CefRefPtr<CefBrowser> browser;

    IMPLEMENT_REFCOUNTING(V8ContextImpl);
};

}  // namespace cefstub
