/*
 * Returns the kernel's process and thread ids, and INVALID_HANDLE_VALUE as the current process's
 * handle.
 */
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/windows.h"

HANDLE GetCurrentProcess() {
    return INVALID_HANDLE_VALUE;
}

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(getpid());
}

DWORD GetCurrentThreadId() {
    return static_cast<DWORD>(syscall(SYS_gettid));
}
