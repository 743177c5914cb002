#pragma once

#include "include/cef_app.h"

// The application object of the browser process.
class ClientApp : public CefApp, public CefBrowserProcessHandler {
public:
    CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }

private:
    IMPLEMENT_REFCOUNTING(ClientApp);
};
