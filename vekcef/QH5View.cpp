#include "QH5View.h"

#include <QCloseEvent>
#include <QResizeEvent>

#include "VekCef.h"
#include "include/cef_base.h"
#include "platform/windows.h"

QH5View::QH5View() : QWidget(nullptr) {}

void QH5View::open(const char* url) {
    VEKCEF::openTab(static_cast<std::intptr_t>(winId()), width(), height(), url);
    show();
}

void QH5View::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    VEKCEF::resizeTab(static_cast<std::intptr_t>(winId()), width(), height());
}

void QH5View::closeEvent(QCloseEvent* event) {
    deleteLater();
    event->accept();
}

bool QH5View::nativeEvent(const QByteArray& eventType, void* message, long* result) {
    // Only window messages carry a MSG; other native events are not ours.
    if (eventType != kWindowsMessageEventType) {
        return QWidget::nativeEvent(eventType, message, result);
    }
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message != VEKCEF::HostWindowNotify) {
        return false;
    }
    // Both a title change and a page call name their text in wParam.
    if (msg->wParam) {
        const auto* text = reinterpret_cast<const CefString*>(msg->wParam);
        setWindowTitle(QString::fromStdString(text->ToString()));
    }
    return true;
}
