// A stand-in for <dbghelp.h>: the crash-dump writer, with its Windows name and
// arguments, implemented on POSIX.
#pragma once

#include "platform/windows.h"

enum MINIDUMP_TYPE {
    MiniDumpNormal = 0x0,
    MiniDumpWithDataSegs = 0x1,
    MiniDumpWithFullMemory = 0x2,
};

struct MINIDUMP_EXCEPTION_INFORMATION {
    DWORD ThreadId;
    PEXCEPTION_POINTERS ExceptionPointers;
    BOOL ClientPointers;
};
using PMINIDUMP_EXCEPTION_INFORMATION = MINIDUMP_EXCEPTION_INFORMATION*;
struct MINIDUMP_USER_STREAM_INFORMATION;
using PMINIDUMP_USER_STREAM_INFORMATION = MINIDUMP_USER_STREAM_INFORMATION*;
struct MINIDUMP_CALLBACK_INFORMATION;
using PMINIDUMP_CALLBACK_INFORMATION = MINIDUMP_CALLBACK_INFORMATION*;

// Writes a dump of the calling process (GetCurrentProcess() with its id) to a
// file opened for writing by CreateFileW. This is not Windows' minidump format
// but a short text of our own, the same for every dump type:
//
//   corvala crash dump 1
//   process: <id>
//   thread: <id of the failing thread>
//   time: <UTC, yyyy-MM-ddThh:mm:ssZ>
//   signal: <number> <name>, code <si_code>
//   exception: 0x<code>, flags 0x<flags>, address 0x<address>
//   fault address: 0x<address>           (access violations only)
//   backtrace:
//   <one line per frame, innermost first>
//   end
//
// The exception lines are left out without exception information; the
// backtrace is that of the calling thread and is written only when that thread
// is the one named (or none is). User streams and the callback are ignored.
// It takes no lock and no heap memory, so it can run inside a signal handler
// (SetUnhandledExceptionFilter loads the backtrace library ahead). FALSE with
// the last error set when the process or the file is not one it can write, or
// a write fails (ERROR_DISK_FULL when the disk is full): what was written may
// then be cut short, and the "end" line tells a whole dump.
BOOL MiniDumpWriteDump(HANDLE process, DWORD processId, HANDLE file, MINIDUMP_TYPE dumpType,
                       PMINIDUMP_EXCEPTION_INFORMATION exceptionParam,
                       PMINIDUMP_USER_STREAM_INFORMATION userStreamParam,
                       PMINIDUMP_CALLBACK_INFORMATION callbackParam);
