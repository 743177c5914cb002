#pragma once

#include <cstdint>

#include "platform/windows.h"

namespace platform {

// What a HANDLE of CreateMutexA or CreateFileW points to. The tag tells our
// objects from stray pointers, so CloseHandle can refuse those.
struct KernelObject {
    enum class Kind { Mutex, File };
    static constexpr std::uint32_t kTag = 0x4b4f424au;

    std::uint32_t tag = kTag;
    Kind kind;
    // The open file; for a named mutex the lock file that keeps it alive, -1
    // for an unnamed one.
    int fd = -1;
    bool writable = false;
    // Taken from the reserve below rather than the heap.
    bool reserved = false;

    explicit KernelObject(Kind k) : kind(k) {}

    // A new object. A few are kept in reserve without the heap, so that a
    // crash handler, which may not allocate, can still open its file: those
    // are handed out first, the heap serves when they are all in use.
    static KernelObject* make(Kind kind);
    // Gives the object back (its descriptor is the caller's to close).
    static void release(KernelObject* object);

    // The object behind handle, or null when it is none of ours.
    static KernelObject* from(HANDLE handle) {
        if (!handle || handle == INVALID_HANDLE_VALUE) {
            return nullptr;
        }
        auto* object = static_cast<KernelObject*>(handle);
        return object->tag == kTag ? object : nullptr;
    }
};

}  // namespace platform
