/*
 * Implements MiniDumpWriteDump as a plain-text report written straight to the descriptor behind a
 * file KernelObject. The report holds a header, process and thread ids, UTC time, the exception
 * details, a backtrace of the calling thread and an "end" line. Every writer returns false on the
 * first failed write, and the calls are chained with &&. Writing therefore stops at the first
 * failure, which leaves errno from that write to choose the last error.
 */
#include "platform/dbghelp.h"

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "KernelObject.h"

using platform::KernelObject;

// Everything here may run inside a signal handler: no heap, no locks, no stdio.
namespace {

// write may take only part of the buffer, so the loop advances past what was written; EINTR is
// retried, and any other error ends the write.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool writeText(int fd, const char* text) {
    return writeAll(fd, text, std::strlen(text));
}

// Digits are produced least significant first into digits, then reversed into text, and minDigits
// pads with zeros. Example: month 3 with minDigits 2 gives "3", "0", written as "03". Thirty-two
// places cover the 20 decimal digits of a 64-bit value.
bool writeNumber(int fd, unsigned long long value, unsigned base, int minDigits = 1) {
    char digits[32];
    int count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0 || count < minDigits);
    char text[32];
    for (int i = 0; i < count; ++i) {
        text[i] = digits[count - 1 - i];
    }
    return writeAll(fd, text, static_cast<size_t>(count));
}

bool writeSigned(int fd, long long value) {
    if (value < 0) {
        // 0ull minus the unsigned cast takes the magnitude without signed overflow, so LLONG_MIN
        // prints too: -5 becomes 2^64 - 5, negated modulo 2^64 to 5.
        return writeText(fd, "-") &&
               writeNumber(fd, 0ull - static_cast<unsigned long long>(value), 10);
    }
    return writeNumber(fd, static_cast<unsigned long long>(value), 10);
}

bool writeHex(int fd, unsigned long long value) {
    return writeText(fd, "0x") && writeNumber(fd, value, 16);
}

// Names only the five fatal signals; any other number prints as "signal" after its number.
const char* signalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGABRT:
            return "SIGABRT";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGBUS:
            return "SIGBUS";
        default:
            return "signal";
    }
}

// yyyy-MM-ddThh:mm:ssZ of now, in UTC: the local time zone would need the C
// library's locked time-zone state.
bool writeUtcTime(int fd) {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    SYSTEMTIME time{};
    if (!FileTimeToSystemTime(&now, &time)) {
        return writeText(fd, "?");
    }
    return writeNumber(fd, time.wYear, 10, 4) && writeText(fd, "-") &&
           writeNumber(fd, time.wMonth, 10, 2) && writeText(fd, "-") &&
           writeNumber(fd, time.wDay, 10, 2) && writeText(fd, "T") &&
           writeNumber(fd, time.wHour, 10, 2) && writeText(fd, ":") &&
           writeNumber(fd, time.wMinute, 10, 2) && writeText(fd, ":") &&
           writeNumber(fd, time.wSecond, 10, 2) && writeText(fd, "Z");
}

// Each part is written only when its pointer is set. The fault address line also needs an
// access-violation or in-page code with at least two parameters: [0] nonzero marks a write, and
// [1] is the address.
bool writeException(int fd, const EXCEPTION_POINTERS& pointers) {
    bool ok = true;
    if (const CONTEXT* context = pointers.ContextRecord) {
        ok = ok && writeText(fd, "signal: ") && writeSigned(fd, context->Signal) &&
             writeText(fd, " ") && writeText(fd, signalName(context->Signal)) &&
             writeText(fd, ", code ") && writeSigned(fd, context->SignalCode) &&
             writeText(fd, "\n");
    }
    if (const EXCEPTION_RECORD* record = pointers.ExceptionRecord) {
        ok = ok && writeText(fd, "exception: ") && writeHex(fd, record->ExceptionCode) &&
             writeText(fd, ", flags ") && writeHex(fd, record->ExceptionFlags) &&
             writeText(fd, ", address ") &&
             writeHex(fd, reinterpret_cast<ULONG_PTR>(record->ExceptionAddress)) &&
             writeText(fd, "\n");
        if ((record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION ||
             record->ExceptionCode == EXCEPTION_IN_PAGE_ERROR) &&
            record->NumberParameters >= 2) {
            ok = ok && writeText(fd, "fault address: ") &&
                 writeHex(fd, record->ExceptionInformation[1]) &&
                 writeText(fd, record->ExceptionInformation[0] ? " (write)\n" : "\n");
        }
    }
    return ok;
}

}  // namespace

BOOL MiniDumpWriteDump(HANDLE process, DWORD processId, HANDLE file, MINIDUMP_TYPE,
                       PMINIDUMP_EXCEPTION_INFORMATION exceptionParam,
                       PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION) {
    // Only a dump of the calling process itself is supported.
    if (process != GetCurrentProcess() || processId != GetCurrentProcessId()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    KernelObject* object = KernelObject::from(file);
    // The handle must be one of ours, a file, and opened for writing.
    if (!object || object->kind != KernelObject::Kind::File || !object->writable) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const int fd = object->fd;
    // Without exception information, the dump describes the calling thread.
    const DWORD thread = exceptionParam ? exceptionParam->ThreadId : GetCurrentThreadId();

    bool ok = writeText(fd, "corvala crash dump 1\nprocess: ") && writeNumber(fd, processId, 10) &&
              writeText(fd, "\nthread: ") && writeNumber(fd, thread, 10) &&
              writeText(fd, "\ntime: ") && writeUtcTime(fd) && writeText(fd, "\n");
    if (exceptionParam && exceptionParam->ExceptionPointers) {
        ok = ok && writeException(fd, *exceptionParam->ExceptionPointers);
    }
    ok = ok && writeText(fd, "backtrace:\n");
    // backtrace walks only the current stack, so it is used only when the dump is for the calling
    // thread; backtrace_symbols_fd writes directly to fd, and its outcome does not affect ok.
    if (ok && thread == GetCurrentThreadId()) {
        void* frames[64];
        const int count = backtrace(frames, 64);
        backtrace_symbols_fd(frames, count, fd);
    } else if (ok) {
        ok = writeText(fd, "(not the calling thread)\n");
    }
    ok = ok && writeText(fd, "end\n");
    if (!ok) {
        // errno still holds the error of the failed write: a full disk or quota maps to
        // ERROR_DISK_FULL, and anything else to ERROR_ACCESS_DENIED.
        SetLastError(errno == ENOSPC || errno == EDQUOT ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
