/*
 * Checks the Windows-style window calls SendMessageW, GetParent and SetWindowPos against real Qt
 * widgets. Each test takes a widget's native handle, makes the call, and then checks what the
 * widget received or how its geometry and sibling order changed. Recorder captures what arrives in
 * nativeEvent and on which thread it ran. runOnWorker repeats calls from a second thread while the
 * GUI thread keeps processing events, so a call that has to be served on the GUI thread can
 * complete.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/windows.h"

namespace {

// winId gives the widget a native handle if it has none yet, so every widget passed here ends up
// with a distinct handle to compare.
HWND hwndOf(QWidget* widget) {
    return reinterpret_cast<HWND>(widget->winId());
}

// A window that records the window messages it is given.
class Recorder : public QWidget {
public:
    using QWidget::QWidget;

    // When false, nativeEvent leaves *result untouched and reports the message as unhandled, so
    // answer is not used.
    bool handle = true;
    long answer = 0;
    // A nonzero delay keeps nativeEvent busy, so a caller that returns too early would read
    // finished as false.
    int delayMs = 0;
    int calls = 0;
    QByteArray eventType;
    MSG last{};
    bool onGuiThread = false;
    // Atomic because the worker thread reads it while the GUI thread sets it.
    std::atomic<bool> finished{false};

protected:
    // Records the message before the delay and sets finished only after it, so finished means the
    // handler has fully run.
    bool nativeEvent(const QByteArray& type, void* message, long* result) override {
        ++calls;
        eventType = type;
        last = *static_cast<MSG*>(message);
        onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        if (delayMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        }
        finished = true;
        if (handle) {
            *result = answer;
        }
        return handle;
    }
};

// Runs fn on a thread of its own while the GUI thread keeps serving events.
template <typename F>
void runOnWorker(F fn) {
    // qWaitFor keeps the GUI event loop running for up to 10 s while it polls done, so work that
    // fn hands to the GUI thread can run before the join.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        fn();
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    worker.join();
}

TEST(SendMessage, DeliversTheMessageToTheWidgetsNativeEvent) {
    Recorder window;
    window.answer = 77;
    const HWND hwnd = hwndOf(&window);

    EXPECT_EQ(SendMessageW(hwnd, 0x1234, 42, -7), 77);
    ASSERT_EQ(window.calls, 1);
    EXPECT_EQ(window.eventType, QByteArray("windows_generic_MSG"));
    EXPECT_EQ(window.last.hwnd, hwnd);
    EXPECT_EQ(window.last.message, 0x1234u);
    EXPECT_EQ(window.last.wParam, 42u);
    EXPECT_EQ(window.last.lParam, -7);
    EXPECT_TRUE(window.onGuiThread);

    // An unhandled message answers 0, whatever the widget wrote.
    window.handle = false;
    // With handle false the widget writes nothing to the result, and the call must return 0.
    EXPECT_EQ(SendMessageW(hwnd, 0, 0, 0), 0);
    EXPECT_EQ(window.calls, 2);
}

TEST(SendMessage, FromAnotherThreadWaitsUntilTheGuiThreadHandledIt) {
    Recorder window;
    window.answer = 5;
    window.delayMs = 50;
    const HWND hwnd = hwndOf(&window);

    LRESULT result = -1;
    bool finishedBeforeReturn = false;
    runOnWorker([&] {
        result = SendMessageW(hwnd, 0, 1, 2);
        // Read right after SendMessageW returns; with the 50 ms delay this is true only if the
        // call waited for nativeEvent to finish.
        finishedBeforeReturn = window.finished;
    });
    EXPECT_EQ(result, 5);
    EXPECT_TRUE(finishedBeforeReturn);
    EXPECT_TRUE(window.onGuiThread);
    EXPECT_EQ(window.calls, 1);
}

TEST(SendMessage, UnknownWindowsFail) {
    auto* gone = new QWidget;
    const HWND stale = hwndOf(gone);
    delete gone;
    // Both the null handle and the handle of a deleted widget must fail the same way for all three
    // calls.
    for (HWND hwnd : {static_cast<HWND>(nullptr), stale}) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(SendMessageW(hwnd, 0, 0, 0), 0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(GetParent(hwnd), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
        EXPECT_EQ(SetWindowPos(hwnd, HWND_TOP, 0, 0, 1, 1, 0), FALSE);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    }
}

TEST(GetParent, GivesTheParentWindow) {
    QWidget top;
    auto* nativeChild = new QWidget(&top);
    auto* nativeMiddle = new QWidget(&top);
    auto* throughNative = new QWidget(nativeMiddle);
    // A separate window whose parent widget is nativeChild is expected to report the top-level
    // window, not nativeChild.
    auto* ownedWindow = new QWidget(nativeChild, Qt::Window);
    const HWND topHandle = hwndOf(&top);
    const HWND middleHandle = hwndOf(nativeMiddle);

    struct Case {
        QWidget* widget;
        HWND parent;
    };
    const Case cases[] = {
        {nativeChild, topHandle},
        {throughNative, middleHandle},
        {&top, nullptr},
        {ownedWindow, topHandle},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetParent(hwndOf(c.widget)), c.parent);
    }

    HWND fromWorker = nullptr;
    const HWND child = hwndOf(throughNative);
    runOnWorker([&] { fromWorker = GetParent(child); });
    EXPECT_EQ(fromWorker, middleHandle);
}

TEST(SetWindowPos, MovesResizesAndRaisesAmongSiblings) {
    QWidget host;
    auto* first = new QWidget(&host);
    auto* second = new QWidget(&host);
    first->setGeometry(10, 10, 50, 50);
    second->setGeometry(20, 20, 50, 50);
    // Precondition: second was created last, so it starts at the end of the child list.
    ASSERT_EQ(host.children().last(), second);

    // HWND_TOP moves first to the end of the children, the position that Qt paints last.
    EXPECT_EQ(SetWindowPos(hwndOf(first), HWND_TOP, 0, 0, 300, 200, SWP_FRAMECHANGED), TRUE);
    EXPECT_EQ(first->geometry(), QRect(0, 0, 300, 200));
    EXPECT_EQ(host.children().last(), first);

    // Another insert-after value keeps the order; sizes never go negative.
    const HWND secondHandle = hwndOf(second);
    BOOL fromWorker = FALSE;
    // An insert-after handle other than HWND_TOP leaves the order as it is; the width of -3 is
    // expected to clamp to 0.
    runOnWorker([&] { fromWorker = SetWindowPos(secondHandle, hwndOf(first), 5, 6, -3, 40, 0); });
    EXPECT_EQ(fromWorker, TRUE);
    EXPECT_EQ(second->geometry(), QRect(5, 6, 0, 40));
    EXPECT_EQ(host.children().last(), first);
}

}  // namespace
