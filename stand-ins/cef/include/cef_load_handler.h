#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"

// Browser load events, on the UI thread.
class CefLoadHandler : public virtual CefBase {
public:
    typedef cef_errorcode_t ErrorCode;

    // A navigation failed or was aborted (ERR_ABORTED); the frame keeps what it
    // showed before.
    virtual void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             ErrorCode errorCode, const CefString& errorText,
                             const CefString& failedUrl) {
        (void)browser;
        (void)frame;
        (void)errorCode;
        (void)errorText;
        (void)failedUrl;
    }
};
