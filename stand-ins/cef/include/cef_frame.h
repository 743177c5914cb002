#pragma once

#include "include/cef_base.h"

class CefBrowser;

// A frame of a browser's page.
class CefFrame : public virtual CefBase {
public:
    virtual bool IsValid() = 0;
    virtual bool IsMain() = 0;
    virtual CefString GetURL() = 0;
    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    virtual void LoadURL(const CefString& url) = 0;
    // Shows string_val as the page, under the address url.
    virtual void LoadString(const CefString& string_val, const CefString& url) = 0;
};
