/*
 * Creates and destroys KernelObject records and closes handles to them. make claims the first free
 * slot of an eight-slot static reserve through its atomic flag and uses the heap only when every
 * slot is taken; release undoes whichever path was used. CloseHandle closes the object's
 * descriptor before releasing it.
 */
#include <unistd.h>

#include <atomic>
#include <new>

#include "KernelObject.h"
#include "platform/windows.h"

using platform::KernelObject;

namespace {

constexpr int kReserved = 8;
alignas(KernelObject) unsigned char reserve[kReserved][sizeof(KernelObject)];
std::atomic<bool> reserveTaken[kReserved];

}  // namespace

KernelObject* KernelObject::make(Kind kind) {
    for (int i = 0; i < kReserved; ++i) {
        bool taken = false;
        // Swapping false for true hands a slot to exactly one caller, even when several threads
        // race for it.
        if (reserveTaken[i].compare_exchange_strong(taken, true)) {
            auto* object = new (reserve[i]) KernelObject(kind);
            object->reserved = true;
            return object;
        }
    }
    return new KernelObject(kind);
}

void KernelObject::release(KernelObject* object) {
    object->tag = 0;
    if (!object->reserved) {
        delete object;
        return;
    }
    const auto* bytes = reinterpret_cast<unsigned char*>(object);
    for (int i = 0; i < kReserved; ++i) {
        if (bytes == reserve[i]) {
            // The object is destroyed before its flag is cleared, so a concurrent make cannot
            // build over a live object.
            object->~KernelObject();
            reserveTaken[i].store(false);
            return;
        }
    }
}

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
    KernelObject::release(object);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
