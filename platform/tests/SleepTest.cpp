#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "platform/windows.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(Sleep, ZeroOnlyYieldsAndOtherValuesWaitAtLeastThatLong) {
    // A yield on a busy machine may wait for the other threads' time slices,
    // so the quickest of many shows what a call costs on its own: a sleep of
    // even one millisecond could never be quicker than that.
    auto quickest = Clock::duration::max();
    for (int i = 0; i < 1000; ++i) {
        const auto start = Clock::now();
        Sleep(0);
        quickest = std::min(quickest, Clock::now() - start);
    }
    EXPECT_LT(quickest, std::chrono::milliseconds(1));

    const auto start = Clock::now();
    Sleep(30);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
}

}  // namespace
