#pragma once

#include <atomic>

#include "ClientApp.h"
#include "include/cef_base.h"

// The process's CEF state: whether CEF was started and the application object
// it was given. Shuts CEF down at process exit if quit never did.
class BrowserRuntime {
public:
    static BrowserRuntime& ins();
    ~BrowserRuntime();

    BrowserRuntime(const BrowserRuntime&) = delete;
    BrowserRuntime& operator=(const BrowserRuntime&) = delete;

    // Whether tab operations may act.
    bool ready() const { return initialized && app; }

    // True from a successful CefInitialize until quit.
    std::atomic<bool> initialized{false};
    CefRefPtr<ClientApp> app;

private:
    BrowserRuntime() = default;
};
