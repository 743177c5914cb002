// A small stand-in for <windows.h>: the Win32 calls the system makes, with their
// Windows names, types and meaning, implemented on POSIX.
//
// Wide strings (LPCWSTR, std::wstring) hold UTF-16 code units, one per wchar_t,
// as they do on Windows, although wchar_t is 32 bits wide here.
#pragma once

#include <cstdint>

using BOOL = int;
using DWORD = std::uint32_t;
using HANDLE = void*;
using HMODULE = void*;
using HINSTANCE = void*;
using LPCSTR = const char*;
using LPCWSTR = const wchar_t*;
using FARPROC = void (*)();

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

// Suspends the calling thread for at least the given milliseconds; 0 gives up
// the rest of its time slice to any thread that is ready to run.
void Sleep(DWORD milliseconds);
