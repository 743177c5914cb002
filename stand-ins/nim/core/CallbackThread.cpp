/*
 * Runs posted tasks one at a time on a single worker thread, ordered by due time and then by post
 * order. post adds to a multimap under the mutex and wakes the worker. The worker signals idle_
 * whenever the queue empties and after each task, which lets waitIdle and waitDue block until
 * their condition holds. Destruction stops the worker at its next check; tasks still queued are
 * dropped.
 */
#include "CallbackThread.h"

// thread_ is declared last, so the mutex, conditions and queue exist before run starts.
CallbackThread::CallbackThread() : thread_([this] { run(); }) {}

CallbackThread::~CallbackThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // join waits for a task already running to finish; stop_ is checked before the next task is
    // taken.
    thread_.join();
}

void CallbackThread::post(std::function<void()> task, int delayMs) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A negative delay is treated as 0, so the task is due at once.
        const auto due = Clock::now() + std::chrono::milliseconds(delayMs < 0 ? 0 : delayMs);
        tasks_.emplace(std::make_pair(due, sequence_++), std::move(task));
    }
    wake_.notify_all();
}

bool CallbackThread::waitIdle(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [this] { return tasks_.empty() && !running_; });
}

bool CallbackThread::waitDue(int timeoutMs) {
    if (isCurrent()) {
        return false;
    }
    const auto now = Clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    // now is taken before locking, so only tasks due by then count. Tasks posted later with no
    // delay can still be pending when this returns true.
    return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this, now] {
        return !running_ && (tasks_.empty() || tasks_.begin()->first.first > now);
    });
}

bool CallbackThread::isCurrent() const {
    return std::this_thread::get_id() == thread_.get_id();
}

void CallbackThread::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (stop_) {
            return;
        }
        if (tasks_.empty()) {
            idle_.notify_all();
            wake_.wait(lock);
            continue;
        }
        auto first = tasks_.begin();
        // The earliest task is not due yet; sleep until its due time. A post with an earlier time
        // wakes the loop so it can re-check.
        if (first->first.first > Clock::now()) {
            wake_.wait_until(lock, first->first.first);
            continue;
        }
        auto task = std::move(first->second);
        tasks_.erase(first);
        running_ = true;
        // The lock is released while the task runs, so the task can post further tasks without
        // deadlocking.
        lock.unlock();
        task();
        lock.lock();
        running_ = false;
        idle_.notify_all();
    }
}
