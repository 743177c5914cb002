#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "KernelObject.h"
#include "platform/windows.h"

using platform::KernelObject;

namespace {

// Named objects live for one user session, like $XDG_RUNTIME_DIR.
std::string objectFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtime && *runtime && stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) {
        return runtime;
    }
    return "/tmp";
}

// Windows allows any character but '\' in a name; a file name takes no '/'.
std::string fileNameOf(const char* name) {
    std::string file = name;
    for (char& c : file) {
        if (c == '/' || c == '\\') {
            c = '_';
        }
    }
    return file + ".mutex";
}

int lockFile(int fd, int operation) {
    int rc;
    do {
        rc = flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

DWORD errorOf(int err) {
    return err == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED;
}

}  // namespace

// Every handle holds a shared lock on the name's file, and the kernel drops it
// with the last descriptor, also when a process dies. A creator is one that
// finds nobody else holding it. The check and the taking of the shared lock
// run under one folder-wide guard lock, so two processes cannot both create.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR name) {
    auto* object = new KernelObject(KernelObject::Kind::Mutex);
    if (!name || !*name) {
        SetLastError(ERROR_SUCCESS);
        return object;
    }
    const std::string folder = objectFolder();
    const int guard =
        open((folder + "/.named-objects.guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (guard < 0) {
        const int err = errno;
        delete object;
        SetLastError(errorOf(err));
        return nullptr;
    }
    lockFile(guard, LOCK_EX);
    const int fd =
        open((folder + "/" + fileNameOf(name)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int err = errno;
        close(guard);
        delete object;
        SetLastError(errorOf(err));
        return nullptr;
    }
    const bool created = lockFile(fd, LOCK_EX | LOCK_NB) == 0;
    // Converting the exclusive lock cannot be refused: only shared holders can
    // come, and only after the guard is let go.
    lockFile(fd, LOCK_SH);
    close(guard);
    object->fd = fd;
    SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return object;
}
