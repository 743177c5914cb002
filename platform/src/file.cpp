/*
 * Provides Windows-style file calls on POSIX. CreateFileW converts the name into a stack buffer
 * and maps access and disposition to open flags. It allows a folder only for a backup-semantics
 * read open, emulates the share mode with a non-blocking flock, truncates only once the lock is
 * held, and wraps the descriptor in a KernelObject. Errors are mapped from errno to Windows codes.
 */
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "KernelObject.h"
#include "LockFile.h"
#include "Utf16.h"
#include "platform/windows.h"

using platform::KernelObject;

// Nothing here touches the heap or takes a lock (but the rare handle past the
// reserve): a crash handler opens, writes and removes its file through these.
namespace {

// While creating, ENOENT means a missing parent folder, so it maps to ERROR_PATH_NOT_FOUND; when
// opening an existing file it maps to ERROR_FILE_NOT_FOUND. Unlisted errors become
// ERROR_ACCESS_DENIED.
DWORD errorOf(int err, bool creating) {
    switch (err) {
        case ENOENT:
            return creating ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case EROFS:
            return ERROR_WRITE_PROTECT;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        default:
            return ERROR_ACCESS_DENIED;
    }
}

HANDLE fail(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

BOOL failed(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// A path in the system's form, on the stack; false (with the last error set)
// when there is none or it is longer than the system takes.
struct Path {
    // PATH_MAX bytes on the stack; a name whose UTF-8 form plus NUL is longer fails with
    // ERROR_FILENAME_EXCED_RANGE.
    char text[PATH_MAX];
    bool from(LPCWSTR name) {
        if (!name || !*name) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return false;
        }
        if (!platform::utf16ToUtf8(name, text, sizeof text)) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
        return true;
    }
};

}  // namespace

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
    Path path;
    if (!path.from(fileName)) {
        return INVALID_HANDLE_VALUE;
    }
    const bool reading = desiredAccess & GENERIC_READ;
    const bool writing = desiredAccess & GENERIC_WRITE;
    // With neither read nor write access requested, the file is opened read-only.
    int flags = O_CLOEXEC | (reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY);
    // creating only steers the error mapping of ENOENT.
    bool creating = true;
    switch (creationDisposition) {
        case CREATE_NEW:
            flags |= O_CREAT | O_EXCL;
            break;
        // CREATE_ALWAYS truncates later, after the share lock is taken.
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

    struct stat before {};
    // The stat before open records whether the file existed, for ERROR_ALREADY_EXISTS, and detects
    // a folder; stat follows links.
    const bool existed = stat(path.text, &before) == 0;
    if (existed && S_ISDIR(before.st_mode)) {
        const bool opensFolder =
            (flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) && !writing &&
            (creationDisposition == OPEN_EXISTING || creationDisposition == OPEN_ALWAYS);
        if (!opensFolder) {
            return fail(ERROR_ACCESS_DENIED);
        }
        // Folder flags replace all others, so O_CREAT and write access are dropped.
        flags = O_CLOEXEC | O_RDONLY | O_DIRECTORY;
    }
    // Mode 0644 applies only when the file is created, less the umask.
    const int fd = open(path.text, flags, 0644);
    if (fd < 0) {
        return fail(errorOf(errno, creating));
    }
    // The sharing is checked before anything is truncated.
    const int lock = (shareMode & (FILE_SHARE_READ | FILE_SHARE_WRITE)) ? LOCK_SH : LOCK_EX;
    // Any share flag takes a shared lock, none takes an exclusive one, so a non-sharing handle
    // conflicts with every other. LOCK_NB makes a conflict fail at once as a sharing violation.
    if (platform::lockFile(fd, lock | LOCK_NB) != 0) {
        close(fd);
        return fail(ERROR_SHARING_VIOLATION);
    }
    if ((creationDisposition == CREATE_ALWAYS || creationDisposition == TRUNCATE_EXISTING) &&
        ftruncate(fd, 0) != 0) {
        const int err = errno;
        close(fd);
        return fail(errorOf(err, creating));
    }

    KernelObject* object = KernelObject::make(KernelObject::Kind::File);
    object->fd = fd;
    object->writable = writing;
    // An existing file opened by CREATE_ALWAYS or OPEN_ALWAYS succeeds but reports
    // ERROR_ALREADY_EXISTS as the last error.
    const bool reportExisting =
        existed && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS);
    SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return object;
}

BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES) {
    Path path;
    if (!path.from(pathName)) {
        return FALSE;
    }
    // Mode 0777 less the umask; an existing path is reported as ERROR_ALREADY_EXISTS.
    if (mkdir(path.text, 0777) != 0) {
        return failed(errno == EEXIST ? ERROR_ALREADY_EXISTS : errorOf(errno, true));
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR fileName) {
    Path path;
    if (!path.from(fileName)) {
        return FALSE;
    }
    if (unlink(path.text) != 0) {
        // unlink refuses a folder with EISDIR, which maps to ERROR_ACCESS_DENIED.
        return failed(errno == EISDIR ? ERROR_ACCESS_DENIED : errorOf(errno, false));
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
