#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace cefstub {

// A thread running the tasks posted to it in order. Unlike a Qt event loop it
// needs no Qt application: CEF starts before the program makes one and may be
// shut down after it is gone.
class TaskThread {
public:
    // start runs first, on the new thread.
    TaskThread(const std::string& name, std::function<void()> start);
    // Stops the thread once the running task is done; tasks not yet run are
    // dropped.
    ~TaskThread();

    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    void post(std::function<void()> task);

private:
    void run(std::function<void()> start);

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    std::thread thread;
};

}  // namespace cefstub
