/*
 * Gathers what callbacks receive on the runtime's threads under one mutex: add wakes every waiter,
 * waitFor blocks until at least n values arrived and returns false if the timeout passes first,
 * and values() returns a copy taken under the lock.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

// Collects what a user function receives on the runtime's threads.
template <class T>
class Collector {
public:
    void add(const T& value) {
        std::lock_guard<std::mutex> lock(mutex_);
        values_.push_back(value);
        cv_.notify_all();
    }
    bool waitFor(size_t n, int timeoutMs = 5000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return values_.size() >= n; });
    }
    std::vector<T> values() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return values_;
    }
    size_t size() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return values_.size();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<T> values_;
};
