#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "KernelObject.h"
#include "Utf16.h"
#include "platform/windows.h"

using platform::KernelObject;

namespace {

DWORD errorOf(int err, bool creating) {
    switch (err) {
        case ENOENT:
            return creating ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        default:
            return ERROR_ACCESS_DENIED;
    }
}

HANDLE fail(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD, HANDLE) {
    if (!fileName || !*fileName) {
        return fail(ERROR_PATH_NOT_FOUND);
    }
    const bool reading = desiredAccess & GENERIC_READ;
    const bool writing = desiredAccess & GENERIC_WRITE;
    int flags = O_CLOEXEC | (reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY);
    bool creating = true;
    switch (creationDisposition) {
        case CREATE_NEW:
            flags |= O_CREAT | O_EXCL;
            break;
        case CREATE_ALWAYS:
        case OPEN_ALWAYS:
            flags |= O_CREAT;
            break;
        case OPEN_EXISTING:
            creating = false;
            break;
        case TRUNCATE_EXISTING:
            if (!writing) {
                return fail(ERROR_INVALID_PARAMETER);
            }
            creating = false;
            break;
        default:
            return fail(ERROR_INVALID_PARAMETER);
    }

    const std::string path = platform::utf16ToUtf8(fileName);
    struct stat before {};
    const bool existed = stat(path.c_str(), &before) == 0;
    if (existed && S_ISDIR(before.st_mode)) {
        return fail(ERROR_ACCESS_DENIED);
    }
    const int fd = open(path.c_str(), flags, 0644);
    if (fd < 0) {
        return fail(errorOf(errno, creating));
    }
    // The sharing is checked before anything is truncated.
    const int lock = (shareMode & (FILE_SHARE_READ | FILE_SHARE_WRITE)) ? LOCK_SH : LOCK_EX;
    int rc;
    do {
        rc = flock(fd, lock | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        close(fd);
        return fail(ERROR_SHARING_VIOLATION);
    }
    if ((creationDisposition == CREATE_ALWAYS || creationDisposition == TRUNCATE_EXISTING) &&
        ftruncate(fd, 0) != 0) {
        const int err = errno;
        close(fd);
        return fail(errorOf(err, creating));
    }

    auto* object = new KernelObject(KernelObject::Kind::File);
    object->fd = fd;
    object->writable = writing;
    const bool reportExisting =
        existed && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS);
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return object;
}
