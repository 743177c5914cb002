#include "HostWindow.h"

#include <QCoreApplication>
#include <QThread>

#include "include/cef_base.h"

HostWindow::HostWindow() {
    // The tests rely on this size staying unchanged when no browser is placed inside.
    resize(640, 480);
}

std::vector<HostWindow::Notify> HostWindow::pageCalls() const {
    std::vector<Notify> out;
    for (const Notify& n : notes) {
        // A set lParam marks a page call, whose argument it carries; title changes leave it 0.
        if (n.hasLParam) {
            out.push_back(n);
        }
    }
    return out;
}

std::vector<HostWindow::Notify> HostWindow::titleChanges() const {
    std::vector<Notify> out;
    for (const Notify& n : notes) {
        if (!n.hasLParam) {
            out.push_back(n);
        }
    }
    return out;
}

bool HostWindow::nativeEvent(const QByteArray& eventType, void* message, long* result) {
    if (eventType != kWindowsMessageEventType) {
        return false;
    }
    const MSG* msg = static_cast<const MSG*>(message);
    Notify note;
    note.message = msg->message;
    note.hasWParam = msg->wParam != 0;
    if (note.hasWParam) {
        note.wParam = reinterpret_cast<const CefString*>(msg->wParam)->ToString();
    }
    note.hasLParam = msg->lParam != 0;
    if (note.hasLParam) {
        note.lParam = reinterpret_cast<const CefString*>(msg->lParam)->ToString();
    }
    // Records which thread delivered the message, since the tests require the GUI thread.
    note.onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    notes.push_back(note);
    *result = 0;
    // Returning true with result 0 tells Qt the message was handled.
    return true;
}
