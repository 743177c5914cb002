/*
 * Drives one end of the shared-memory channel by hand. The segment holds one frame: a four-byte
 * little-endian length followed by the text. Four named semaphores signal written and read for
 * each side, and asClient picks which pair this end owns. Every operation fails at once while the
 * segment is not attached.
 */
#include "RawSide.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QUuid>
#include <QtEndian>

#include <cstring>

#include "RPCService.h"
#include "platform/PrivateFolder.h"

RpcNames uniqueRpcNames() {
    return RpcNames().withSuffix(QStringLiteral("-test-%1-%2")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(QUuid::createUuid().toString(QUuid::Id128).left(12)));
}

QStringList channelLeftovers(const RpcNames& names) {
    QStringList out;
    for (const QString& name :
         {names.clientRead, names.clientWrite, names.svrRead, names.svrWrite}) {
        if (NamedSemaphore::exists(name)) {
            out << name;
        }
    }
    if (QFile::exists(
            QString::fromStdString(platform::PrivateFolder::pathOf(names.segment.toStdString())))) {
        out << names.segment;
    }
    return out;
}

RawSide::RawSide(const RpcNames& names, bool asClient)
    : segment_(names.segment, RPCService::kSegmentSize),
      ownWrite_(asClient ? names.clientWrite : names.svrWrite),
      ownRead_(asClient ? names.clientRead : names.svrRead),
      peerWrite_(asClient ? names.svrWrite : names.clientWrite),
      peerRead_(asClient ? names.svrRead : names.clientRead) {
    segment_.attach();
}

bool RawSide::wake(int timeoutMs) {
    return attached() && peerWrite_.acquire(timeoutMs);
}

bool RawSide::take(int* length, QByteArray* text, int timeoutMs) {
    if (!wake(timeoutMs)) {
        return false;
    }
    const char* frame = segment_.constData();
    const qint32 n = qFromLittleEndian<qint32>(frame);
    *length = n;
    *text = n > 0 && n <= segment_.size() - 4 ? QByteArray(frame + 4, n) : QByteArray();
    ownRead_.release();
    return true;
}

bool RawSide::put(qint32 length, const QByteArray& bytes, int timeoutMs) {
    if (!attached()) {
        return false;
    }
    char* frame = segment_.data();
    qToLittleEndian<qint32>(length, frame);
    // At most the text area is copied, so a longer body is cut while the length field keeps the
    // declared value.
    std::memcpy(frame + 4, bytes.constData(), size_t(qMin(bytes.size(), segment_.size() - 4)));
    ownWrite_.release();
    return peerRead_.acquire(timeoutMs);
}

bool RawSide::putCall(const QJsonObject& call, int timeoutMs) {
    const QByteArray text = QJsonDocument(call).toJson();
    return put(text.size(), text, timeoutMs);
}
