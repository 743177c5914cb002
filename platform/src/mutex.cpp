#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "KernelObject.h"
#include "LockFile.h"
#include "platform/PrivateFolder.h"
#include "platform/windows.h"

using platform::KernelObject;
using platform::PrivateFolder;

namespace {

// How long CreateMutexA waits for the folder-wide guard: its holders keep it
// for a few system calls, so a guard held longer is stuck or held on purpose,
// and start-up must not wait for it.
const int kGuardWaitMs = 2000;

const char kGuardName[] = ".named-objects.guard";

bool lockGuardWithin(int fd, int timeoutMs) {
    for (int waited = 0;; waited += 5) {
        if (platform::lockFile(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK || waited >= timeoutMs) {
            return false;
        }
        usleep(5000);
    }
}

HANDLE fail(DWORD error, const std::string& reason) {
    PrivateFolder::setLastFailure(reason);
    SetLastError(error);
    return nullptr;
}

}  // namespace

// Every handle holds a shared lock on the name's file, and the kernel drops it
// with the last descriptor, also when a process dies. A creator is one that
// finds nobody else holding it. The check and the taking of the shared lock
// run under one folder-wide guard lock, so two processes cannot both create.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR name) {
    auto* object = KernelObject::make(KernelObject::Kind::Mutex);
    if (!name || !*name) {
        PrivateFolder::setLastFailure(std::string());
        SetLastError(ERROR_SUCCESS);
        return object;
    }
    std::string reason;
    const int guard = PrivateFolder::open(kGuardName, true, &reason);
    if (guard < 0) {
        KernelObject::release(object);
        return fail(ERROR_ACCESS_DENIED, reason);
    }
    if (!lockGuardWithin(guard, kGuardWaitMs)) {
        close(guard);
        KernelObject::release(object);
        return fail(ERROR_TIMEOUT,
                    PrivateFolder::pathOf(kGuardName) + " stays locked by another process");
    }
    const int fd = PrivateFolder::open(std::string(name) + ".mutex", true, &reason);
    if (fd < 0) {
        close(guard);
        KernelObject::release(object);
        return fail(ERROR_ACCESS_DENIED, reason);
    }
    const bool created = platform::lockFile(fd, LOCK_EX | LOCK_NB) == 0;
    // Converting the exclusive lock cannot be refused: only shared holders can
    // come, and only after the guard is let go.
    platform::lockFile(fd, LOCK_SH);
    close(guard);
    object->fd = fd;
    PrivateFolder::setLastFailure(std::string());
    SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return object;
}
