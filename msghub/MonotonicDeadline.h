#pragma once

#include <ctime>

// The moment timeoutMs milliseconds from now on the monotonic clock, for the
// timed waits of the system's process-shared objects: a change of the wall
// clock neither cuts such a wait short nor stretches it.
inline timespec monotonicDeadline(int timeoutMs) {
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += long(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}
