#pragma once

#include <sys/file.h>

#include <cerrno>

namespace platform {

// flock(2), tried again when a signal interrupts it; safe in a signal handler.
inline int lockFile(int fd, int operation) {
    int rc;
    do {
        rc = flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace platform
