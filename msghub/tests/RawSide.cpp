#include "RawSide.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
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
      peerRead_(asClient ? names.svrRead : names.clientRead),
      asClient_(asClient) {
    if (segment_.attach()) {
        segment_.takeRole(asClient ? SharedSegment::Role::Client : SharedSegment::Role::Server);
    }
}

bool RawSide::take(int* length, QByteArray* text, int timeoutMs) {
    if (!attached()) {
        return false;
    }
    const SharedSegment::Role own =
        asClient_ ? SharedSegment::Role::Client : SharedSegment::Role::Server;
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (!peerWrite_.acquire(int(qMax<qint64>(0, deadline.remainingTime())))) {
            return false;
        }
        const SharedSegment::FrameMark mark = segment_.frameMark();
        SharedSegment::FrameMark taken = mark;
        taken.state = SharedSegment::FrameState::Taken;
        if (mark.state != SharedSegment::FrameState::Written || mark.reader != own ||
            segment_.frameReaderGeneration() != segment_.ownGeneration() ||
            !segment_.moveFrameMark(mark, taken)) {
            continue;
        }
        const char* frame = static_cast<const char*>(segment_.constData());
        const qint32 n = qFromLittleEndian<qint32>(frame);
        *length = n;
        *text = n > 0 && n <= segment_.size() - 4 ? QByteArray(frame + 4, n) : QByteArray();
        SharedSegment::FrameMark read = mark;
        read.state = SharedSegment::FrameState::Free;
        segment_.setFrameMark(read);
        segment_.setAnswered(own, mark.number);
        ownRead_.release();
        return true;
    }
}

bool RawSide::put(qint32 length, const QByteArray& bytes, int timeoutMs) {
    if (!attached() || !segment_.lockExchange(timeoutMs)) {
        return false;
    }
    const SharedSegment::Role peer =
        asClient_ ? SharedSegment::Role::Server : SharedSegment::Role::Client;
    char* frame = static_cast<char*>(segment_.data());
    qToLittleEndian<qint32>(length, frame);
    std::memcpy(frame + 4, bytes.constData(), size_t(qMin(bytes.size(), segment_.size() - 4)));
    const quint64 number = segment_.nextFrameNumber();
    segment_.setFrameReaderGeneration(segment_.generation(peer));
    segment_.setFrameMark({number, peer, SharedSegment::FrameState::Written});
    ownWrite_.release();
    QDeadlineTimer deadline(timeoutMs);
    bool answered = false;
    while (!answered && peerRead_.acquire(int(qMax<qint64>(0, deadline.remainingTime())))) {
        answered = segment_.answered(peer) == number;
    }
    segment_.unlockExchange();
    return answered;
}

bool RawSide::putCall(const QJsonObject& call, int timeoutMs) {
    const QByteArray text = QJsonDocument(call).toJson();
    return put(text.size(), text, timeoutMs);
}
