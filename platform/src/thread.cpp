/*
 * Sleeps for whole milliseconds; a zero wait only yields the thread to others.
 */
#include <chrono>
#include <thread>

#include "platform/windows.h"

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
