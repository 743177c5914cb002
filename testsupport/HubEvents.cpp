/*
 * Prints a recorded event for test failure messages. It also calls the hub's private slots by name
 * through Qt's meta-object system, synchronously on the calling thread.
 */
#include "HubEvents.h"

#include <talkglue/NIMNotification.h>

#include "PeerProcess.h"

std::ostream& operator<<(std::ostream& out, const HubEvent& event) {
    return out << "{" << event.notify << ", \"" << event.data.toStdString() << "\", "
               << (event.crossProc ? "cross" : "local") << "}";
}

HubEvents::~HubEvents() {
    QObject::disconnect(connection_);
}

// Events recorded before the call count too, so call clear() first to wait only for new ones.
bool HubEvents::waitFor(size_t count, int timeoutMs) {
    return waitUntil([&] { return events_.size() >= count; }, timeoutMs);
}

// The int is cast to the enum without a range check. The result is false when the hub has no
// invokable slot of this name taking these argument types.
bool deliverEvent(QObject* hub, int nimNotification, const QString& data) {
    return QMetaObject::invokeMethod(
        hub, "onNIMClientNotify", Qt::DirectConnection,
        Q_ARG(QNIM::NIMNotification, static_cast<QNIM::NIMNotification>(nimNotification)),
        Q_ARG(QString, data));
}

bool deliverFrame(QObject* hub, int type, const QString& data) {
    return QMetaObject::invokeMethod(hub, "onIPCNotify", Qt::DirectConnection, Q_ARG(int, type),
                                     Q_ARG(QString, data));
}
