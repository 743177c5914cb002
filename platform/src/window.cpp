/*
 * Maps Windows window calls onto Qt widgets, treating an HWND as a widget's native window id. Each
 * call looks up its widget on the GUI thread through onGuiThread, blocking until that thread has
 * run it. When there is no application or no widget has that id, the call sets
 * ERROR_INVALID_WINDOW_HANDLE. SendMessageW builds a MSG and hands it to the widget's own
 * nativeEvent override.
 */
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <QWidget>

#include <algorithm>

#include "platform/windows.h"

namespace {

// nativeEvent is protected; naming it through a using-declaration in a
// derived struct gives a pointer to QWidget's member, so the call dispatches
// virtually to the widget's own override.
struct NativeEventAccess : QWidget {
    using QWidget::nativeEvent;
};

// Runs fn on the GUI thread, where every widget lives, and waits for it.
// False when there is no application (and so no window at all).
template <typename F>
bool onGuiThread(F fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        return false;
    }
    // On the GUI thread itself fn runs at once, because queuing it and blocking there would wait
    // on this very thread.
    if (QThread::currentThread() == app->thread()) {
        fn();
    } else {
        // The caller blocks until fn has run, so the lambdas' references to its local variables
        // remain in scope.
        QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
    }
    return true;
}

QWidget* widgetOf(HWND hWnd) {
    return hWnd ? QWidget::find(reinterpret_cast<WId>(hWnd)) : nullptr;
}

HWND handleOf(const QWidget* widget) {
    // internalWinId does not create a native window, so a widget without one gives a null handle.
    return widget ? reinterpret_cast<HWND>(widget->internalWinId()) : nullptr;
}

DWORD messageTime() {
    // The timer starts on the first call, so message times count milliseconds since then, and the
    // DWORD wraps after about 49.7 days.
    static QElapsedTimer sinceStart = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return static_cast<DWORD>(sinceStart.elapsed());
}

}  // namespace

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    bool found = false;
    long result = 0;
    onGuiThread([&] {
        QWidget* widget = widgetOf(hWnd);
        if (!widget) {
            return;
        }
        found = true;
        const QPoint cursor = QCursor::pos();
        MSG msg{hWnd, Msg, wParam, lParam, messageTime(), POINT{cursor.x(), cursor.y()}};
        long handledResult = 0;
        const auto deliver = &NativeEventAccess::nativeEvent;
        if ((widget->*deliver)(QByteArray(kWindowsMessageEventType), &msg, &handledResult)) {
            // result stays 0 unless the widget reports the message as handled.
            result = handledResult;
        }
    });
    if (!found) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return static_cast<LRESULT>(result);
}

HWND GetParent(HWND hWnd) {
    bool found = false;
    HWND parent = nullptr;
    onGuiThread([&] {
        QWidget* widget = widgetOf(hWnd);
        if (!widget) {
            return;
        }
        found = true;
        // A top-level window's parent is the window of its owning widget, while a child's parent
        // is its nearest ancestor with a native window.
        if (widget->isWindow()) {
            QWidget* owner = widget->parentWidget();
            parent = owner ? handleOf(owner->window()) : nullptr;
        } else {
            parent = handleOf(widget->nativeParentWidget());
        }
    });
    if (!found) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return parent;
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
    (void)uFlags;
    bool found = false;
    onGuiThread([&] {
        QWidget* widget = widgetOf(hWnd);
        if (!widget) {
            return;
        }
        found = true;
        widget->move(X, Y);
        widget->resize(std::max(0, cx), std::max(0, cy));
        if (hWndInsertAfter == HWND_TOP) {
            widget->raise();
        }
    });
    if (!found) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}
