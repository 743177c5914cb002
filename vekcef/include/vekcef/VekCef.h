// vekcef: the embedded browser. CEF is started in every process of the
// program, web pages are shown in windows of the caller (host windows), and a
// host window hears of its page by window message.
//
// Window handles are pointer-sized (a native window id).
#pragma once

#include <cstdint>

#include <vekcef/vekcef_export.h>

namespace VEKCEF {

// The window message a browser sends, synchronously, to its host window:
// - title change: wParam points to a CefString with the new title, lParam is 0;
// - page call: wParam points to a CefString with the called native function's
//   name, lParam to a CefString with the call's argument.
// The strings live only for the duration of the message; the result is ignored.
constexpr unsigned int HostWindowNotify = 0;

// Starts CEF in this process. 0 or more: this process was a CEF sub-process and
// has run to its end; the caller returns at once. Negative: the browser process.
VEKCEF_API int init();
// Shuts CEF down; called once, last, in every case.
VEKCEF_API void quit();

// Opens url (UTF-8; null for none) in a new browser, a child window of hwnd at
// (0, 0) with the given size. Only after a successful init and before quit.
VEKCEF_API void openTab(std::intptr_t hwnd, int width, int height, const char* url);
// Moves the oldest browser living in hwnd to (0, 0) and sizes it; nothing when
// hwnd holds none (yet).
VEKCEF_API void resizeTab(std::intptr_t hwnd, int width, int height);
// Opens url in a new top-level page window of the given size.
VEKCEF_API void loadURL(const char* url, int width, int height);

}  // namespace VEKCEF
