/*
 * Keeps the runtime's UI and render TaskThreads behind a mutex and hops work onto them or onto the
 * Qt GUI thread. Posting fails once take() has handed the threads away. The wait helpers poll a
 * semaphore the task releases, serving GUI events meanwhile on that thread. Thread-local flags,
 * set by each thread's start function, let a wait on one's own thread run the task inline.
 */
#include "ThreadHops.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>

#include "TaskThread.h"

namespace cefstub {

namespace {

// Set only on the threads made by start, or by setRenderThread in a renderer sub-process.
thread_local bool uiThread = false;
thread_local bool renderThread = false;

bool runAndWait(ThreadHops& hops, bool (ThreadHops::*post)(std::function<void()>),
                std::function<void()> task, int timeoutMs) {
    // Shared with the task, so a waiter that times out and returns still leaves the task a live
    // semaphore to release.
    auto done = std::make_shared<QSemaphore>(0);
    if (!(hops.*post)([task, done] {
            task();
            done->release();
        })) {
        // The runtime is not running: the task is dropped unrun.
        return false;
    }
    return ThreadHops::waitServingGui(*done, timeoutMs);
}

}  // namespace

ThreadHops::Threads::Threads() = default;
ThreadHops::Threads::Threads(Threads&&) noexcept = default;
ThreadHops::Threads& ThreadHops::Threads::operator=(Threads&&) noexcept = default;
ThreadHops::Threads::~Threads() = default;

void ThreadHops::start() {
    std::lock_guard<std::mutex> lock(mutex);
    threads.ui.reset(new TaskThread("CefUI", [] { uiThread = true; }));
    threads.render.reset(new TaskThread("CefRenderer", [] { renderThread = true; }));
}

ThreadHops::Threads ThreadHops::take() {
    std::lock_guard<std::mutex> lock(mutex);
    Threads taken;
    taken.ui.swap(threads.ui);
    taken.render.swap(threads.render);
    return taken;
}

bool ThreadHops::postUi(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!threads.ui) {
        return false;
    }
    threads.ui->post(std::move(task));
    return true;
}

bool ThreadHops::postRender(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!threads.render) {
        return false;
    }
    threads.render->post(std::move(task));
    return true;
}

bool ThreadHops::waitServingGui(QSemaphore& done, int timeoutMs) {
    QCoreApplication* app = QCoreApplication::instance();
    const bool onGui = app && QThread::currentThread() == app->thread();
    QElapsedTimer clock;
    clock.start();
    // The GUI thread keeps serving events: the UI thread may be waiting for
    // it (window creation, SendMessageW to a host window).
    while (!done.tryAcquire(1, onGui ? 2 : 20)) {
        if (onGui) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        if (timeoutMs >= 0 && clock.elapsed() > timeoutMs) {
            return false;
        }
    }
    return true;
}

bool ThreadHops::runOnUiAndWait(std::function<void()> task, int timeoutMs) {
    // Posting to the UI thread from itself and waiting would never finish, so the task runs here.
    if (uiThread) {
        task();
        return true;
    }
    return runAndWait(*this, &ThreadHops::postUi, std::move(task), timeoutMs);
}

bool ThreadHops::runOnRenderAndWait(std::function<void()> task, int timeoutMs) {
    if (renderThread) {
        task();
        return true;
    }
    return runAndWait(*this, &ThreadHops::postRender, std::move(task), timeoutMs);
}

bool ThreadHops::runOnGui(const std::function<void()>& task) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        return false;
    }
    // A blocking queued call from the GUI thread to itself would deadlock, hence the direct call.
    if (QThread::currentThread() == app->thread()) {
        task();
    } else {
        QMetaObject::invokeMethod(app, task, Qt::BlockingQueuedConnection);
    }
    return true;
}

void ThreadHops::postGui(std::function<void()> task) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
    }
}

bool ThreadHops::onUiThread() {
    return uiThread;
}

bool ThreadHops::onRenderThread() {
    return renderThread;
}

void ThreadHops::setRenderThread(bool render) {
    renderThread = render;
}

}  // namespace cefstub
