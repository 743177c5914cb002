#include "RPCService.h"

#include <QtEndian>

#include <cstring>

#include "RpcFrameReader.h"

namespace {

// How often an idle receive thread looks whether it is to stop, and how
// often a waiting sender looks whether the other side is still there.
const int kReceivePollMs = 50;
const int kPeerPollMs = 20;
// How long opening the channel waits for an exchange of the other side to end
// before it clears what a dead process may have left.
const int kOpenWaitMs = 1000;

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

int remainingMs(const QDeadlineTimer& deadline) {
    return int(qMax<qint64>(0, deadline.remainingTime()));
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
    : segment(names.segment, kSegmentSize), names_(names) {
    openSegment();
}

RPCService::~RPCService() {
    stopReceiving();
    // The last process to let go of the segment also takes the names of the
    // semaphores and of the lock file away.
    segment.detach(
        {names_.clientRead, names_.clientWrite, names_.svrRead, names_.svrWrite, names_.sendLock});
}

void RPCService::openSegment() {
    // The segment first: while this process holds it, the last other holder
    // cannot remove the objects below from under it.
    if (!segment.attach()) {
        isServer = true;
        return;
    }
    clientRead.open(names_.clientRead);
    clientWrite.open(names_.clientWrite);
    svrRead.open(names_.svrRead);
    svrWrite.open(names_.svrWrite);
    sendLock_.open(names_.sendLock);
    if (!clientRead.isValid() || !clientWrite.isValid() || !svrRead.isValid() ||
        !svrWrite.isValid() || !sendLock_.isValid()) {
        qCritical("RPCService: the channel %s is unusable", qUtf8Printable(names_.segment));
        segment.detach();
        isServer = true;
        return;
    }
    if (segment.takeRole(SharedSegment::Role::Server)) {
        isServer = true;
    } else if (!segment.takeRole(SharedSegment::Role::Client)) {
        qCritical("RPCService: the channel %s has both its ends already",
                  qUtf8Printable(names_.segment));
        segment.detach();
        return;
    }
    clearLeftovers();
}

void RPCService::clearLeftovers() {
    if (!sendLock_.lock(kOpenWaitMs)) {
        qInfo("RPCService: the other side keeps the channel busy; nothing cleared");
        return;
    }
    // No exchange is under way: every count is what a process that died in
    // one left behind, and would pass a stale frame or answer for a new one.
    // The other side's answers owed to it are written off with the new
    // generation of this role.
    for (NamedSemaphore* semaphore : {&clientRead, &clientWrite, &svrRead, &svrWrite}) {
        semaphore->drain();
    }
    sendLock_.unlock();
}

SharedSegment::Role RPCService::peerRole() const {
    return isServer ? SharedSegment::Role::Client : SharedSegment::Role::Server;
}

bool RPCService::isPeerThere() const {
    return isAttached() && segment.isRoleTaken(peerRole());
}

void RPCService::startReceiving() {
    if (!isRunning() && isAttached()) {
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
    if (!isAttached()) {
        qInfo("RPCService: no shared memory; call dropped");
        return false;
    }
    if (n < 0 || n > maxCallSize() || (n > 0 && !bytes)) {
        qInfo("RPCService: a call of %d bytes does not fit; refused", n);
        return false;
    }
    const QDeadlineTimer deadline(sendTimeoutMs_);
    // Behind the calls of this process's other threads.
    if (!sendMutex().tryLock(remainingMs(deadline))) {
        qInfo("RPCService: earlier calls kept the channel busy; call not delivered");
        return false;
    }
    const bool delivered = exchange(bytes, n, deadline);
    sendMutex().unlock();
    return delivered;
}

bool RPCService::exchange(const char* bytes, int n, const QDeadlineTimer& deadline) {
    // For a process at the other end.
    while (!isPeerThere()) {
        if (deadline.hasExpired()) {
            qInfo("RPCService: nobody at the other end; call not delivered");
            return false;
        }
        QThread::msleep(quint32(qMin(kPeerPollMs, qMax(1, remainingMs(deadline)))));
    }
    // Behind the other side's calls.
    if (!sendLock_.lock(remainingMs(deadline))) {
        qInfo("RPCService: the other side keeps the channel busy; call not delivered");
        return false;
    }
    NamedSemaphore& written = isServer ? svrWrite : clientWrite;
    NamedSemaphore& peerRead = isServer ? clientRead : svrRead;
    NamedSemaphore& peerWritten = isServer ? clientWrite : svrWrite;
    if (!settleOwedReads(peerRead, deadline)) {
        sendLock_.unlock();
        return false;
    }
    // Signals of frames whose writer died in its exchange: this side's receive
    // thread would take the frame written now for theirs.
    peerWritten.drain();

    lockSegment();
    char* frame = segment.data();
    qToLittleEndian<qint32>(n, frame);
    if (n > 0) {
        std::memcpy(frame + 4, bytes, size_t(n));
    }
    unlockSegment();

    const quint32 peerGeneration = segment.generation(peerRole());
    written.release();
    bool delivered = awaitAnswer(peerRead, deadline);
    if (!delivered) {
        if (written.tryAcquire()) {
            // Nobody took the frame: taken back, as if it had never been sent.
            qInfo("RPCService: nobody took the call in time; call not delivered");
        } else if (isPeerThere() && segment.generation(peerRole()) == peerGeneration) {
            // Taken and still being handled: delivered. Its answer is
            // collected before the next frame.
            delivered = true;
            if (owedReads_++ == 0) {
                owedBy_ = peerGeneration;
            }
        } else {
            qInfo("RPCService: the other side died with the call; call not delivered");
        }
    }
    sendLock_.unlock();
    return delivered;
}

bool RPCService::awaitAnswer(NamedSemaphore& peerRead, const QDeadlineTimer& deadline) {
    const quint32 peerGeneration = segment.generation(peerRole());
    for (;;) {
        const int slice = qMin(kReceivePollMs, remainingMs(deadline));
        if (peerRead.acquire(slice)) {
            return true;
        }
        if (deadline.hasExpired() || !isPeerThere() ||
            segment.generation(peerRole()) != peerGeneration) {
            return false;
        }
    }
}

bool RPCService::settleOwedReads(NamedSemaphore& peerRead, const QDeadlineTimer& deadline) {
    if (owedReads_ > 0 && (!isPeerThere() || segment.generation(peerRole()) != owedBy_)) {
        // The process that owed them is gone; so are its answers.
        owedReads_ = 0;
    }
    while (owedReads_ > 0) {
        if (!awaitAnswer(peerRead, deadline)) {
            if (!isPeerThere() || segment.generation(peerRole()) != owedBy_) {
                owedReads_ = 0;
                break;
            }
            // Its answer, when it comes, would pass for the answer to a frame
            // written now.
            qInfo(
                "RPCService: the other side has not finished an earlier call; call not "
                "delivered");
            return false;
        }
        --owedReads_;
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
    if (received_.capacity() < kMaxCallSize) {
        received_.reserve(kMaxCallSize);
    }
    lockSegment();
    const bool taken = RpcFrameReader::take(segment.constData(), segment.size(), &received_);
    // The call is handled from the copy: the segment stays free meanwhile,
    // and only the sender of this frame waits for the handler.
    unlockSegment();
    if (!taken) {
        return;
    }
    last = RpcFrameReader::call(received_);
    if (last.isObject()) {
        ParseInvoke();
    }
}
