#include "PageHost.h"

#include <QResizeEvent>

#include <vekcef/VekCef.h>

#include "include/internal/cef_string.h"
#include "platform/windows.h"

namespace {

// A text the browser lends for the length of the message.
QString copied(std::uintptr_t text) {
    return QString::fromStdString(reinterpret_cast<const CefString*>(text)->ToString());
}

}  // namespace

PageHost::PageHost(QWidget* parent) : QWidget(parent) {
    // The browser's window is a child of this widget's own native window.
    setAttribute(Qt::WA_NativeWindow);
}

void PageHost::load(const QString& url) {
    if (opened_) {
        return;
    }
    opened_ = true;
    VEKCEF::openTab(static_cast<std::intptr_t>(winId()), width(), height(),
                    url.toUtf8().constData());
}

bool PageHost::nativeEvent(const QByteArray& eventType, void* message, long* result) {
    if (eventType != kWindowsMessageEventType) {
        return QWidget::nativeEvent(eventType, message, result);
    }
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message != VEKCEF::HostWindowNotify) {
        return false;
    }
    // The strings live only while this message is handled: copied first.
    if (msg->lParam && msg->wParam) {
        emit pageCalled(copied(msg->wParam), copied(static_cast<std::uintptr_t>(msg->lParam)));
    } else if (msg->wParam) {
        emit titleChanged(copied(msg->wParam));
    }
    return true;
}

void PageHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (opened_) {
        VEKCEF::resizeTab(static_cast<std::intptr_t>(winId()), width(), height());
    }
}
