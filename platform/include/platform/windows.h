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

// ---- Kernel objects, processes and files ----------------------------------

using ULONG_PTR = std::uintptr_t;
using LPVOID = void*;
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))

constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_WRITE_PROTECT = 19;
constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_TIMEOUT = 1460;

// A named mutex is one object per user session, seen by every process: the
// first CreateMutexA of a name creates it, later ones (in any process) open it
// and set ERROR_ALREADY_EXISTS. It exists while any handle to it is open and
// goes away with the last, also when a process dies without closing it (it is
// kept as a lock on a file in the user's private folder, platform/PrivateFolder.h,
// so names are per user and no other user can make or hold them). Ownership is
// recorded but not enforced: no wait or release call is offered. Returns null
// with the last error set when the object cannot be made: ERROR_ACCESS_DENIED
// when the folder or the name's file fails its checks, ERROR_TIMEOUT when the
// folder's guard stays locked for more than a moment.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
// Closes a handle of CreateMutexA or CreateFileW. The pseudo-handle of
// GetCurrentProcess closes without effect; anything else fails.
BOOL CloseHandle(HANDLE object);

// The pseudo-handle of the calling process, (HANDLE)-1 as on Windows.
HANDLE GetCurrentProcess();
DWORD GetCurrentProcessId();
// The kernel's id of the calling thread.
DWORD GetCurrentThreadId();

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000u;

// Opens or creates a file. The sharing is kept between handles of this call
// only, and coarsely: a handle opened with no sharing (0) excludes every other
// handle of the file, any other sharing excludes only those with none
// (ERROR_SHARING_VIOLATION); the kernel gives the exclusion up with the
// process, also when it dies. A folder opens only with
// FILE_FLAG_BACKUP_SEMANTICS and OPEN_EXISTING or OPEN_ALWAYS, for reading, and
// serves for its sharing alone. Other attributes and the template are ignored.
// Returns INVALID_HANDLE_VALUE on failure; CREATE_ALWAYS and OPEN_ALWAYS on an
// existing file succeed with ERROR_ALREADY_EXISTS, as on Windows. The call
// takes no lock and, while few handles of this layer are open, no heap
// memory, so a crash handler may use it, and CloseHandle on what it gave.
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);

// Makes a folder, only its last level (ERROR_PATH_NOT_FOUND when the folder
// above is missing); ERROR_ALREADY_EXISTS when something is there. Mode 0777
// less the umask. Safe in a signal handler.
BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes);
// Removes a file (not a folder). Safe in a signal handler.
BOOL DeleteFileW(LPCWSTR fileName);

// ---- Time ---------------------------------------------------------------------

// 100-nanosecond intervals since 1601-01-01 UTC, split in two halves.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct SYSTEMTIME {
    std::uint16_t wYear;
    std::uint16_t wMonth;      // 1 to 12
    std::uint16_t wDayOfWeek;  // 0 for Sunday
    std::uint16_t wDay;
    std::uint16_t wHour;
    std::uint16_t wMinute;
    std::uint16_t wSecond;
    std::uint16_t wMilliseconds;
};

// The current time, UTC. Both calls below take no lock and no heap memory:
// they are safe in a signal handler.
void GetSystemTimeAsFileTime(FILETIME* systemTimeAsFileTime);
// The calendar date and time of a file time (proleptic Gregorian calendar).
// Fails for times past the year 30827, as on Windows.
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);

// ---- Unhandled exceptions ---------------------------------------------------

constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005u;
constexpr DWORD EXCEPTION_IN_PAGE_ERROR = 0xC0000006u;
constexpr DWORD EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002u;
constexpr DWORD EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du;
constexpr DWORD EXCEPTION_PRIV_INSTRUCTION = 0xC0000096u;
constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u;
constexpr DWORD EXCEPTION_INT_OVERFLOW = 0xC0000095u;
constexpr DWORD EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008Eu;
constexpr DWORD EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090u;
constexpr DWORD EXCEPTION_FLT_OVERFLOW = 0xC0000091u;
constexpr DWORD EXCEPTION_FLT_UNDERFLOW = 0xC0000093u;
constexpr DWORD EXCEPTION_FLT_INEXACT_RESULT = 0xC000008Fu;
// What abort() raises: the program ended itself on a fatal error.
constexpr DWORD STATUS_FATAL_APP_EXIT = 0x40000015u;
constexpr DWORD EXCEPTION_NONCONTINUABLE = 0x1;
constexpr int EXCEPTION_MAXIMUM_PARAMETERS = 15;

struct EXCEPTION_RECORD {
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    // The instruction that faulted, when the machine context tells it.
    void* ExceptionAddress;
    DWORD NumberParameters;
    // For an access violation: [0] 1 for a write, 0 otherwise; [1] the address.
    ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};

// The thread's state when the exception came. Here that is the POSIX signal
// that reported it, with its details, in place of Windows' register set.
struct CONTEXT {
    int Signal;            // SIGSEGV, SIGABRT, SIGFPE, SIGILL or SIGBUS
    int SignalCode;        // si_code of the signal
    void* SignalInfo;      // the siginfo_t
    void* MachineContext;  // the ucontext_t
};

struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord;
    CONTEXT* ContextRecord;
};
using PEXCEPTION_POINTERS = EXCEPTION_POINTERS*;

constexpr LONG EXCEPTION_EXECUTE_HANDLER = 1;
constexpr LONG EXCEPTION_CONTINUE_SEARCH = 0;
constexpr LONG EXCEPTION_CONTINUE_EXECUTION = -1;

using LPTOP_LEVEL_EXCEPTION_FILTER = LONG (*)(EXCEPTION_POINTERS* exceptionInfo);

// Sets the filter called, on the failing thread, when the process receives one
// of the fatal signals SIGSEGV, SIGABRT, SIGFPE, SIGILL or SIGBUS; returns the
// filter set before. The filter's verdict: EXCEPTION_EXECUTE_HANDLER ends the
// process quietly with exit code 128 + signal (Windows would use the exception
// code, which does not fit an exit status here); EXCEPTION_CONTINUE_SEARCH (or
// no filter) lets the signal take its default course (a core dump, say);
// EXCEPTION_CONTINUE_EXECUTION returns to the failing code. Other threads that
// fail meanwhile wait for the filter to finish. A failure inside the filter
// takes the default course, and a filter still running after 5 seconds (stuck
// on a lock the failing code held, say) is ended by SIGALRM with the process.
// The calling thread gets an alternate signal stack, so that its stack
// overflowing still reaches the filter.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);
