#include "RoomPage.h"

#include <QCoreApplication>
#include <QResizeEvent>
#include <QUrl>
#include <QUrlQuery>

#include "VekCef.h"
#include "include/internal/cef_string.h"
#include "platform/windows.h"

namespace {

// A text the browser lends for the length of the message.
QString copied(std::uintptr_t text) {
    return QString::fromStdString(reinterpret_cast<const CefString*>(text)->ToString());
}

}  // namespace

RoomPage::RoomPage(qint64 roomId, const QString& name, QWidget* parent)
    : QWidget(parent), roomId_(roomId), name_(name) {
    // The browser's window is a child of this widget's own native window.
    setAttribute(Qt::WA_NativeWindow);
}

QString RoomPage::urlFor(qint64 roomId, const QString& name) {
    QUrl url = QUrl::fromLocalFile(QCoreApplication::applicationDirPath() +
                                   QStringLiteral("/resource/pages/room.html"));
    // Every character but the unreserved ones encoded: the page reads the
    // query as a form would.
    url.setQuery(QStringLiteral("room=%1&name=%2")
                     .arg(roomId)
                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(name))));
    return url.toString(QUrl::FullyEncoded);
}

void RoomPage::open() {
    if (opened_) {
        return;
    }
    opened_ = true;
    VEKCEF::openTab(static_cast<std::intptr_t>(winId()), width(), height(),
                    urlFor(roomId_, name_).toUtf8().constData());
}

bool RoomPage::nativeEvent(const QByteArray& eventType, void* message, long* result) {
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

void RoomPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (opened_) {
        VEKCEF::resizeTab(static_cast<std::intptr_t>(winId()), width(), height());
    }
}
