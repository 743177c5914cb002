#include "IPCProxy.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

IPCProxy::IPCProxy(QObject* parent) : QObject(parent), ipc(new IPC(this)) {
    connect(ipc, &IPC::newMsg, this, &IPCProxy::parseFrame);
}

void IPCProxy::send(int type, const QString& data) {
    QJsonObject frame;
    frame.insert(QStringLiteral("type"), type);
    frame.insert(QStringLiteral("data"), data);
    QString body = QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
    // Message texts are free to contain the separator; written as an escape it
    // cannot cut the frame, and every JSON reader turns it back into "@".
    body.replace(QLatin1String("@VEKPC"), QLatin1String("\\u0040VEKPC"));
    ipc->send(body);
}

void IPCProxy::parseFrame(const QString& msg) {
    const QJsonObject body = QJsonDocument::fromJson(msg.toUtf8()).object();
    if (body.isEmpty()) {
        return;
    }
    emit sig_ipc(body.value(QLatin1String("type")).toInt(),
                 body.value(QLatin1String("data")).toString());
}
