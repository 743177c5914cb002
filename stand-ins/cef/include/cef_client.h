#pragma once

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_display_handler.h"
#include "include/cef_life_span_handler.h"
#include "include/cef_load_handler.h"
#include "include/cef_process_message.h"

// The handlers of a browser; null handlers get the runtime's defaults.
class CefClient : public virtual CefBase {
public:
    virtual CefRefPtr<CefDisplayHandler> GetDisplayHandler() { return nullptr; }
    virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
    virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
    // A message from a renderer, on the UI thread; true when handled.
    virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                          CefProcessId source_process,
                                          CefRefPtr<CefProcessMessage> message) {
        (void)browser;
        (void)source_process;
        (void)message;
        return false;
    }
};
