#include "IPCProxy.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

IPCProxy::IPCProxy(QObject* parent) : QObject(parent), ipc(new IPC(this)) {
    // The frame's bytes, read as they came: no round trip through UTF-16.
    ipc->setFrameSink([this](const QByteArray& body) { parseFrame(body); });
}

void IPCProxy::send(int type, const QString& data) {
    QJsonObject frame;
    frame.insert(QStringLiteral("type"), type);
    frame.insert(QStringLiteral("data"), data);
    QByteArray body = QJsonDocument(frame).toJson(QJsonDocument::Compact);
    // Message texts are free to contain the separator; written as an escape it
    // cannot cut the frame, and every JSON reader turns it back into "@".
    if (body.contains("@VEKPC")) {
        body.replace("@VEKPC", "\\u0040VEKPC");
    }
    ipc->sendUtf8(body);
}

void IPCProxy::parseFrame(const QByteArray& bytes) {
    const QJsonObject body = QJsonDocument::fromJson(bytes).object();
    if (body.isEmpty()) {
        return;
    }
    emit sig_ipc(body.value(QLatin1String("type")).toInt(),
                 body.value(QLatin1String("data")).toString());
}
