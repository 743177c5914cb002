#include "RPCService.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cstring>

namespace {

// How often an idle receive thread looks whether it is to stop.
const int kReceivePollMs = 50;
// A call the other side took and never answered is written off after this
// many send time-outs: its process is taken to be gone.
const int kOwedReadsWrittenOffAfter = 10;

// Calls of every channel of the process go out one at a time.
QMutex& sendMutex() {
    static QMutex mutex;
    return mutex;
}

QMutex& namesMutex() {
    static QMutex mutex;
    return mutex;
}

RpcNames& processNames() {
    static RpcNames names;
    return names;
}

// True on the receive thread of any channel: a call made there could not be
// answered while the thread waits for its own.
thread_local bool onReceiveThread = false;

QString lockPath(const RpcNames& names) {
    return QDir::tempPath() + QLatin1Char('/') + names.sendLock;
}

}  // namespace

void RPCService::setDefaultNames(const RpcNames& names) {
    QMutexLocker lock(&namesMutex());
    processNames() = names;
}

RpcNames RPCService::defaultNames() {
    QMutexLocker lock(&namesMutex());
    return processNames();
}

RPCService::RPCService() : RPCService(defaultNames()) {}

RPCService::RPCService(const RpcNames& names)
    : clientRead(names.clientRead),
      clientWrite(names.clientWrite),
      svrRead(names.svrRead),
      svrWrite(names.svrWrite),
      names_(names),
      sendLock_(lockPath(names)) {
    openSegment();
}

RPCService::~RPCService() {
    stopReceiving();
    if (segment.isAttached()) {
        segment.detach();
    }
    // The last process to let go of the segment (which goes with it) also
    // takes the names of the semaphores and of the lock file away.
    QSharedMemory probe(names_.segment);
    if (!probe.attach(QSharedMemory::ReadOnly)) {
        for (const QString* name :
             {&names_.clientRead, &names_.clientWrite, &names_.svrRead, &names_.svrWrite}) {
            NamedSemaphore::remove(*name);
        }
        QFile::remove(lockPath(names_));
    }
}

void RPCService::openSegment() {
    segment.setKey(names_.segment);
    if (segment.isAttached()) {
        return;
    }
    if (segment.attach()) {
        // A process that ended without letting go leaves its segment behind
        // on this platform. Letting go again removes a segment that nobody
        // else holds, so that a lone process does not take the client role of
        // a dead channel.
        segment.detach();
        segment.attach();
    }
    if (segment.isAttached()) {
        return;
    }
    // First here: what the semaphores still count comes from an earlier run.
    for (NamedSemaphore* semaphore : {&clientRead, &clientWrite, &svrRead, &svrWrite}) {
        semaphore->drain();
    }
    if (!segment.create(kSegmentSize, QSharedMemory::ReadWrite)) {
        // Another process may have created it since the attach above.
        if (segment.error() == QSharedMemory::AlreadyExists && segment.attach()) {
            return;
        }
        qInfo("RPCService: no shared memory %s: %s", qUtf8Printable(names_.segment),
              qUtf8Printable(segment.errorString()));
    }
    isServer = true;
}

void RPCService::startReceiving() {
    if (!isRunning()) {
        stopping_ = false;
        start(QThread::InheritPriority);
    }
}

void RPCService::stopReceiving() {
    stopping_ = true;
    wait();
}

bool RPCService::invoke(const QString& function, int p0) {
    QJsonObject call;
    call.insert(QStringLiteral("function"), function);
    call.insert(QStringLiteral("0"), p0);
    return sendCall(call);
}

bool RPCService::invoke(const QString& function, int p0, const QString& p1) {
    QJsonObject call;
    call.insert(QStringLiteral("function"), function);
    call.insert(QStringLiteral("paramSize"), 2);
    call.insert(QStringLiteral("0"), p0);
    call.insert(QStringLiteral("1"), p1);
    return sendCall(call);
}

bool RPCService::sendCall(const QJsonObject& call) {
    const QByteArray text = QJsonDocument(call).toJson();
    return send(text.constData(), text.size());
}

int RPCService::maxCallSize() const {
    return qMin(kMaxCallSize, segment.size() - 4);
}

void RPCService::lockSegment() {
    segmentGuard_.lock();
    segment.lock();
}

void RPCService::unlockSegment() {
    segment.unlock();
    segmentGuard_.unlock();
}

bool RPCService::send(const char* bytes, int n) {
    if (onReceiveThread) {
        qInfo("RPCService: a call from a receive thread is refused");
        return false;
    }
    if (!segment.isAttached()) {
        qInfo("RPCService: no shared memory; call dropped");
        return false;
    }
    if (n < 0 || n > maxCallSize() || (n > 0 && !bytes)) {
        qInfo("RPCService: a call of %d bytes does not fit; refused", n);
        return false;
    }
    QMutexLocker sending(&sendMutex());
    const int timeoutMs = sendTimeoutMs_;
    NamedSemaphore& written = isServer ? svrWrite : clientWrite;
    NamedSemaphore& peerRead = isServer ? clientRead : svrRead;
    if (!settleOwedReads(peerRead, timeoutMs)) {
        return false;
    }
    if (!sendLock_.lock(timeoutMs)) {
        qInfo("RPCService: the other side keeps the channel busy; call dropped");
        return false;
    }

    lockSegment();
    char* frame = static_cast<char*>(segment.data());
    qToLittleEndian<qint32>(n, frame);
    if (n > 0) {
        std::memcpy(frame + 4, bytes, size_t(n));
    }
    unlockSegment();

    written.release();
    bool answered = peerRead.acquire(timeoutMs);
    if (!answered) {
        if (written.tryAcquire()) {
            // Nobody took the frame: taken back, as if it had never been sent.
            qInfo("RPCService: nobody reads the channel; call dropped");
        } else if (peerRead.acquire(timeoutMs)) {
            // Taken just now, or busy in its handler: its answer came after all.
            answered = true;
        } else {
            qInfo("RPCService: the other side took a call and did not answer");
            if (owedReads_++ == 0) {
                owedSince_.start();
            }
        }
    }
    sendLock_.unlock();
    return answered;
}

bool RPCService::settleOwedReads(NamedSemaphore& peerRead, int timeoutMs) {
    while (owedReads_ > 0) {
        if (peerRead.acquire(timeoutMs)) {
            --owedReads_;
            continue;
        }
        if (owedSince_.hasExpired(qint64(timeoutMs) * kOwedReadsWrittenOffAfter)) {
            qInfo("RPCService: %d calls never answered; written off", owedReads_);
            owedReads_ = 0;
            break;
        }
        // The other side is still busy with an earlier call. Its answer, when
        // it comes, would pass for the answer to a frame written now, and the
        // frame after that could overwrite one nobody has read.
        qInfo("RPCService: the other side has not finished an earlier call; call dropped");
        return false;
    }
    // Answers that come after their sender gave up (or from a process gone
    // since) would pass for the answer to the next call.
    peerRead.drain();
    return true;
}

void RPCService::run() {
    onReceiveThread = true;
    NamedSemaphore& incoming = isServer ? clientWrite : svrWrite;
    NamedSemaphore& done = isServer ? svrRead : clientRead;
    while (!stopping_) {
        if (!incoming.acquire(kReceivePollMs)) {
            continue;
        }
        receiveFrame();
        done.release();
    }
}

void RPCService::receiveFrame() {
    int n = 0;
    lockSegment();
    if (segment.isAttached()) {
        const char* frame = static_cast<const char*>(segment.constData());
        n = qFromLittleEndian<qint32>(frame);
        const int limit = qMin(kSegmentSize, segment.size()) - 4;
        if (n > limit) {
            qInfo("RPCService: a frame claims %d bytes, more than the segment holds; dropped", n);
            n = 0;
        } else if (n > 0) {
            if (received_.size() < kMaxCallSize) {
                received_.resize(kMaxCallSize);
            }
            std::memcpy(received_.data(), frame + 4, size_t(n));
        }
    }
    // The call is handled from the copy: the segment stays free meanwhile,
    // and only the sender of this frame waits for the handler.
    unlockSegment();
    if (n <= 0) {
        return;
    }
    last = QJsonDocument::fromJson(QByteArray::fromRawData(received_.constData(), n));
    if (last.isObject()) {
        ParseInvoke();
    }
}
