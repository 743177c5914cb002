// A small stand-in for <windows.h>: the Win32 calls the system makes, with their
// Windows names, types and meaning, implemented on POSIX.
//
// Wide strings (LPCWSTR, std::wstring) hold UTF-16 code units, one per wchar_t,
// as they do on Windows, although wchar_t is 32 bits wide here.
#pragma once

#include <cstdint>

using BOOL = int;
using UINT = unsigned int;
using LONG = std::int32_t;
using DWORD = std::uint32_t;
using HANDLE = void*;
using HMODULE = void*;
using HINSTANCE = void*;
using LPCSTR = const char*;
using LPCWSTR = const wchar_t*;
using FARPROC = void (*)();

// A window handle is the native window id (WId) of a QWidget.
struct HWND__;
using HWND = HWND__*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

struct POINT {
    LONG x;
    LONG y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;

constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CHILD = 0x40000000;

constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr HWND HWND_TOP = nullptr;

// The event type under which SendMessageW hands a MSG to QWidget::nativeEvent,
// the name Qt gives window messages on Windows.
constexpr char kWindowsMessageEventType[] = "windows_generic_MSG";

// Thread-local last error, as set by the calls below.
DWORD GetLastError();
void SetLastError(DWORD code);

// Loads a shared library. A name without a path separator is looked for first in
// the folder of the module that made the call (Windows looks beside the program,
// and our libraries all sit in one folder), then through the system's search.
HMODULE LoadLibraryW(LPCWSTR fileName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// Nonzero on success, 0 on failure (a null handle fails).
BOOL FreeLibrary(HMODULE module);
// The handle of a module already loaded into the process, without taking a
// reference; a null name gives the program's own executable. Null when the
// module is not loaded.
HMODULE GetModuleHandleW(LPCWSTR moduleName);

// Suspends the calling thread for at least the given milliseconds; 0 gives up
// the rest of its time slice to any thread that is ready to run.
void Sleep(DWORD milliseconds);

// Window calls, in the static library platform_gui (Qt Widgets). Every window
// lives on the GUI thread; called from another thread, each call waits while
// the GUI thread does the work, as Windows does for a window of another thread.
// An unknown handle fails with ERROR_INVALID_WINDOW_HANDLE.

// Synchronous: hands a MSG to the widget's nativeEvent under the event type
// kWindowsMessageEventType and returns the result it set, or 0 when the widget
// left the message unhandled.
LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
// The nearest ancestor with a native window; for a top-level window its
// parent's window, or null.
HWND GetParent(HWND hWnd);
// Moves (relative to the parent) and resizes the window; insert-after HWND_TOP
// puts it at the top of its siblings, any other value leaves the z-order alone.
// SWP_FRAMECHANGED is accepted: a widget has no separate frame to recompute.
BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags);
