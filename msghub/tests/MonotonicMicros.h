#pragma once

#include <QtGlobal>

#include <ctime>

// Microseconds on the monotonic clock, which every process of the machine
// shares: moments taken in two processes can be put in order.
inline qint64 monotonicMicros() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}
