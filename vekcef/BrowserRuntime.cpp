#include "BrowserRuntime.h"

#include "include/cef_app.h"

BrowserRuntime& BrowserRuntime::ins() {
    static BrowserRuntime runtime;
    return runtime;
}

BrowserRuntime::~BrowserRuntime() {
    if (initialized) {
        initialized = false;
        CefShutdown();
    }
    app = nullptr;
}
