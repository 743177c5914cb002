#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"

// Browser life-span events, on the UI thread.
class CefLifeSpanHandler : public virtual CefBase {
public:
    virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) { (void)browser; }
    // False lets the standard close go ahead: the window is destroyed and
    // OnBeforeClose follows.
    virtual bool DoClose(CefRefPtr<CefBrowser> browser) {
        (void)browser;
        return false;
    }
    // Last call for a browser; no reference may be kept past it.
    virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) { (void)browser; }
};
