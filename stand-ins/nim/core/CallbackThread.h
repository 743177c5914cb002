#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

// The runtime's own callback thread: tasks run in due-time order, each after its
// delay, one at a time, never on the thread that posted them.
class CallbackThread {
public:
    CallbackThread();
    ~CallbackThread();
    CallbackThread(const CallbackThread&) = delete;
    CallbackThread& operator=(const CallbackThread&) = delete;

    void post(std::function<void()> task, int delayMs = 0);
    // Blocks until nothing is queued or running, or the time-out passes.
    bool waitIdle(int timeoutMs);
    // Blocks until every task due by now has run, or the time-out passes; false
    // at once on the thread itself, which cannot wait for its own tasks.
    bool waitDue(int timeoutMs);
    bool isCurrent() const;

private:
    void run();

    using Clock = std::chrono::steady_clock;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    // Due time and a sequence number keep tasks of equal due time in post order.
    std::multimap<std::pair<Clock::time_point, std::uint64_t>, std::function<void()>> tasks_;
    std::uint64_t sequence_ = 0;
    bool running_ = false;
    bool stop_ = false;
    std::thread thread_;
};
