#include <gtest/gtest.h>

#include <chrono>

#include "platform/windows.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(Sleep, ZeroOnlyYieldsAndOtherValuesWaitAtLeastThatLong) {
    auto start = Clock::now();
    for (int i = 0; i < 1000; ++i) {
        Sleep(0);
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));

    start = Clock::now();
    Sleep(30);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));
}

}  // namespace
