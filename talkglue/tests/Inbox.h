#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "NimControl.h"

// Collects what callbacks deliver on the runtime's threads, for a test to wait
// on. Given the runtime's control, it also notes whether every item came on
// the runtime's own thread.
template <class T>
class Inbox {
public:
    Inbox() = default;
    explicit Inbox(NimControl& ctl) : ctl_(&ctl) {}

    void push(const T& item) {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(item);
        onRuntimeThread_ = onRuntimeThread_ && (!ctl_ || ctl_->onRuntimeThread());
        cv_.notify_all();
    }
    bool waitFor(size_t n, int timeoutMs = 5000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return items_.size() >= n; });
    }
    std::vector<T> items() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_;
    }
    size_t size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_.size();
    }
    bool allOnRuntimeThread() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return onRuntimeThread_;
    }

private:
    NimControl* ctl_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<T> items_;
    bool onRuntimeThread_ = true;
};
