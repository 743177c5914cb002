#include <unistd.h>

#include "KernelObject.h"
#include "platform/windows.h"

using platform::KernelObject;

BOOL CloseHandle(HANDLE handle) {
    if (handle == GetCurrentProcess()) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    KernelObject* object = KernelObject::from(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (object->fd >= 0) {
        // Closing the descriptor also gives up its lock.
        close(object->fd);
    }
    object->tag = 0;
    delete object;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
