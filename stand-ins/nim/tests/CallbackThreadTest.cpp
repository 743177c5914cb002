// The stand-in runtime's callback thread: a wait for what is due runs the
// answers already owed and no later one, and never blocks its own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "CallbackThread.h"

namespace {

TEST(CallbackThread, WaitDueRunsWhatIsDueButNotWhatComesLater) {
    std::atomic<int> dueRan{0};
    std::atomic<bool> laterRan{false};
    CallbackThread thread;  // last, so it stops before what its tasks touch goes
    for (int i = 0; i < 3; ++i) {
        thread.post([&dueRan] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++dueRan;
        });
    }
    thread.post([&laterRan] { laterRan = true; }, 60000);
    EXPECT_TRUE(thread.waitDue(5000));
    EXPECT_EQ(dueRan.load(), 3);
    EXPECT_FALSE(laterRan.load());
}

TEST(CallbackThread, WaitDueOnItsOwnThreadReturnsAtOnce) {
    std::atomic<int> answer{-1};
    CallbackThread thread;
    thread.post([&thread, &answer] {
        thread.post([] {});
        const auto start = std::chrono::steady_clock::now();
        const bool waited = thread.waitDue(5000);
        const bool quick = std::chrono::steady_clock::now() - start < std::chrono::seconds(1);
        answer = !waited && quick ? 1 : 0;
    });
    ASSERT_TRUE(thread.waitIdle(10000));
    EXPECT_EQ(answer.load(), 1);
}

}  // namespace
