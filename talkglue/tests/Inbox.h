#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

// Collects what callbacks deliver on the runtime's threads, for a test to wait on.
template <class T>
class Inbox {
public:
    void push(const T& item) {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.push_back(item);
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

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<T> items_;
};
