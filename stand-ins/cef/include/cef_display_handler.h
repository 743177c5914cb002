#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"

// Browser display events, on the UI thread.
class CefDisplayHandler : public virtual CefBase {
public:
    virtual void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {
        (void)browser;
        (void)title;
    }
};
