// The Windows-specific structures of the runtime's interface.
#pragma once

#include "include/internal/cef_string.h"
#include "platform/windows.h"

typedef HWND CefWindowHandle;

// Arguments of the process entry: the instance handle of the executable. The
// command line is the process's own, read by the runtime.
class CefMainArgs {
public:
    CefMainArgs() : instance(nullptr) {}
    explicit CefMainArgs(HINSTANCE hInstance) : instance(hInstance) {}

    HINSTANCE instance;
};

// How the window of a new browser is made.
class CefWindowInfo {
public:
    DWORD ex_style = 0;
    CefString window_name;
    DWORD style = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    CefWindowHandle parent_window = nullptr;
    void* menu = nullptr;
    int windowless_rendering_enabled = 0;
    int transparent_painting_enabled = 0;
    // Set by the runtime: the browser's own window.
    CefWindowHandle window = nullptr;
};
