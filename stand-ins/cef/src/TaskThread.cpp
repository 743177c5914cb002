/*
 * Runs a worker thread that calls its start function, then takes queued tasks one at a time under
 * the mutex and runs each with the mutex released, so post can add tasks meanwhile; the destructor
 * sets stopping, wakes the thread and joins it.
 */
#include "TaskThread.h"

#include <pthread.h>

namespace cefstub {

TaskThread::TaskThread(const std::string& name, std::function<void()> start)
    : thread([this, start] { run(start); }) {
    // Linux thread names hold at most 15 characters.
    pthread_setname_np(thread.native_handle(), name.substr(0, 15).c_str());
}

TaskThread::~TaskThread() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_one();
    thread.join();
}

void TaskThread::post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        tasks.push_back(std::move(task));
    }
    wake.notify_one();
}

void TaskThread::run(std::function<void()> start) {
    start();
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !tasks.empty(); });
        if (stopping) {
            break;
        }
        std::function<void()> task = std::move(tasks.front());
        tasks.pop_front();
        lock.unlock();
        task();
        // Drops the task's captures before relocking, outside the mutex.
        task = nullptr;
        lock.lock();
    }
    // Dropped tasks release what they hold here, on the thread they were for.
    std::deque<std::function<void()>> dropped;
    dropped.swap(tasks);
    lock.unlock();
}

}  // namespace cefstub
