#pragma once

#include <functional>
#include <memory>
#include <mutex>

class QSemaphore;

namespace cefstub {

class TaskThread;

// The runtime's threads and the hops between them: the UI thread of the
// browser process (multi-threaded message loop), the render thread on which
// the renderer's side runs, and the GUI thread, which owns the engine's views.
class ThreadHops {
public:
    // The UI and render threads, handed over to end them.
    struct Threads {
        std::unique_ptr<TaskThread> ui;
        std::unique_ptr<TaskThread> render;
        Threads();
        Threads(Threads&&) noexcept;
        Threads& operator=(Threads&&) noexcept;
        // Ends the threads once their running tasks are done.
        ~Threads();
    };

    void start();
    // The threads, which no task reaches from now on. The caller ends them
    // after it has let go of locks that their tasks may want.
    Threads take();

    // False when the runtime is not running.
    bool postUi(std::function<void()> task);
    bool postRender(std::function<void()> task);
    // Waits for the task; timeoutMs < 0 waits for ever. Runs it at once on
    // its own thread.
    bool runOnUiAndWait(std::function<void()> task, int timeoutMs);
    bool runOnRenderAndWait(std::function<void()> task, int timeoutMs);

    // False when there is no Qt application.
    static bool runOnGui(const std::function<void()>& task);
    static void postGui(std::function<void()> task);
    // Waits for done, serving the GUI thread's events meanwhile when called
    // there. False on time-out.
    static bool waitServingGui(QSemaphore& done, int timeoutMs);

    static bool onUiThread();
    static bool onRenderThread();
    // A renderer sub-process runs the renderer's side on its main thread.
    static void setRenderThread(bool render);

private:
    // Posting happens under mutex, so that the threads cannot go meanwhile.
    std::mutex mutex;
    Threads threads;
};

}  // namespace cefstub
