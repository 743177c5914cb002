#include "RPCService.h"

#include <QtEndian>

#include <cstring>

#include "RpcCallWriter.h"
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
    segment.detach({names_.clientRead, names_.clientWrite, names_.svrRead, names_.svrWrite});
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
    if (!clientRead.isValid() || !clientWrite.isValid() || !svrRead.isValid() ||
        !svrWrite.isValid()) {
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
    if (!segment.lockExchange(kOpenWaitMs)) {
        qInfo("RPCService: the other side keeps the channel busy; nothing cleared");
        return;
    }
    // No exchange is under way: every count is a wake-up left over from a
    // process that died in one, or from a sender that gave up waiting. The
    // marks tell such wake-ups apart anyway; this spares the first exchanges
    // of waking for nothing.
    for (NamedSemaphore* semaphore : {&clientRead, &clientWrite, &svrRead, &svrWrite}) {
        semaphore->drain();
    }
    segment.unlockExchange();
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
    QByteArray text;
    RpcCallWriter::write(&text, function, p0);
    return send(text.constData(), text.size());
}

bool RPCService::invoke(const QString& function, int p0, const QString& p1) {
    QByteArray text;
    RpcCallWriter::write(&text, function, p0, p1);
    return send(text.constData(), text.size());
}

int RPCService::maxCallSize() const {
    return qMin(kMaxCallSize, segment.size() - 4);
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
    bool delivered = false;
    for (;;) {
        bool nobodyThere = false;
        delivered = exchange(bytes, n, deadline, &nobodyThere);
        // Nobody at the other end: the call waits for a process to come.
        if (delivered || !nobodyThere || !waitForPeer(deadline)) {
            break;
        }
    }
    sendMutex().unlock();
    return delivered;
}

bool RPCService::waitForPeer(const QDeadlineTimer& deadline) const {
    while (!isPeerThere()) {
        if (deadline.hasExpired()) {
            qInfo("RPCService: nobody at the other end; call not delivered");
            return false;
        }
        QThread::msleep(quint32(qMin(kPeerPollMs, qMax(1, remainingMs(deadline)))));
    }
    return true;
}

bool RPCService::exchange(const char* bytes, int n, const QDeadlineTimer& deadline,
                          bool* nobodyThere) {
    // Surely nobody there: no frame is written for nobody.
    if (!segment.mayBeTaken(peerRole())) {
        *nobodyThere = true;
        return false;
    }
    // Behind the other side's calls.
    if (!segment.lockExchange(remainingMs(deadline))) {
        qInfo("RPCService: the other side keeps the channel busy; call not delivered");
        return false;
    }
    if (!awaitFreeFrame(deadline)) {
        qInfo("RPCService: an earlier call is still being read; call not delivered");
        segment.unlockExchange();
        return false;
    }
    NamedSemaphore& written = isServer ? svrWrite : clientWrite;
    NamedSemaphore& peerRead = isServer ? clientRead : svrRead;
    // Answers to calls whose senders gave up, or of a process gone since:
    // they carry other numbers and would only wake this sender for nothing.
    peerRead.drain();

    char* frame = segment.data();
    qToLittleEndian<qint32>(n, frame);
    if (n > 0) {
        std::memcpy(frame + 4, bytes, size_t(n));
    }
    const quint32 peerGeneration = segment.generation(peerRole());
    const SharedSegment::FrameMark mine{segment.nextFrameNumber(), peerRole(),
                                        SharedSegment::FrameState::Written};
    segment.setFrameReaderGeneration(peerGeneration);
    segment.setFrameMark(mine);
    written.release();
    const Answer answer = awaitAnswer(peerRead, deadline, peerGeneration, mine.number);
    bool delivered = answer == Answer::Given;
    if (!delivered) {
        SharedSegment::FrameMark back = mine;
        back.state = SharedSegment::FrameState::Free;
        if (segment.moveFrameMark(mine, back)) {
            // Nobody took the frame: taken back, as if it had never been sent.
            // Its signal goes too, unless a reader is already awake for it.
            written.tryAcquire();
            *nobodyThere = answer == Answer::PeerGone;
            if (answer == Answer::TimedOut) {
                qInfo("RPCService: nobody took the call in time; call not delivered");
            }
        } else if (isPeerThere() && segment.generation(peerRole()) == peerGeneration) {
            // Taken and still being handled: delivered. Its answer, when it
            // comes, carries its number and is passed over.
            delivered = true;
        } else {
            qInfo("RPCService: the other side died with the call; call not delivered");
        }
    }
    segment.unlockExchange();
    return delivered;
}

bool RPCService::awaitFreeFrame(const QDeadlineTimer& deadline) {
    // The caller holds the exchange lock, so no writer of either side is in an
    // exchange: a frame still marked written was left by a writer that died
    // in one, and a taken frame is being copied out by its reader (a sender
    // that gave up on it has let go of the lock meanwhile).
    for (;;) {
        const SharedSegment::FrameMark mark = segment.frameMark();
        if (mark.state == SharedSegment::FrameState::Free) {
            return true;
        }
        SharedSegment::FrameMark freed = mark;
        freed.state = SharedSegment::FrameState::Free;
        if (mark.state == SharedSegment::FrameState::Written) {
            segment.moveFrameMark(mark, freed);
            continue;
        }
        if (!segment.isRoleTaken(mark.reader) ||
            segment.generation(mark.reader) != segment.frameReaderGeneration()) {
            // Its reader died while copying it.
            segment.moveFrameMark(mark, freed);
            continue;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::usleep(200);
    }
}

RPCService::Answer RPCService::awaitAnswer(NamedSemaphore& peerRead, const QDeadlineTimer& deadline,
                                           quint32 peerGeneration, quint64 number) {
    const SharedSegment::Role reader = peerRole();
    for (;;) {
        const int slice = qMin(kReceivePollMs, remainingMs(deadline));
        // A signal is only a wake-up: the answer is this call's when the
        // reader has answered this frame's number.
        if (peerRead.acquire(slice) && segment.answered(reader) == number) {
            return Answer::Given;
        }
        if (segment.answered(reader) == number) {
            return Answer::Given;
        }
        if (!isPeerThere() || segment.generation(reader) != peerGeneration) {
            return Answer::PeerGone;
        }
        if (deadline.hasExpired()) {
            return Answer::TimedOut;
        }
    }
}

void RPCService::run() {
    onReceiveThread = true;
    NamedSemaphore& incoming = isServer ? clientWrite : svrWrite;
    while (!stopping_) {
        if (incoming.acquire(kReceivePollMs)) {
            receiveFrame();
        }
    }
}

void RPCService::receiveFrame() {
    const SharedSegment::Role own =
        isServer ? SharedSegment::Role::Server : SharedSegment::Role::Client;
    // Only a frame written for this end, as it is now, is taken: a wake-up
    // left over from a frame taken back, from a frame already read or for a
    // process that held this role before finds none and is passed over.
    SharedSegment::FrameMark mark = segment.frameMark();
    if (mark.state != SharedSegment::FrameState::Written || mark.reader != own ||
        segment.frameReaderGeneration() != segment.ownGeneration()) {
        return;
    }
    SharedSegment::FrameMark taken = mark;
    taken.state = SharedSegment::FrameState::Taken;
    if (!segment.moveFrameMark(mark, taken)) {
        // Its sender took it back first.
        return;
    }
    frameTaken();
    if (received_.capacity() < kMaxCallSize) {
        received_.reserve(kMaxCallSize);
    }
    // Nothing writes the segment while the frame is marked taken; the call is
    // handled from the copy, and the segment is free for the next frame.
    const bool hasCall = RpcFrameReader::take(segment.constData(), segment.size(), &received_);
    SharedSegment::FrameMark read = mark;
    read.state = SharedSegment::FrameState::Free;
    segment.moveFrameMark(taken, read);
    if (hasCall) {
        last = RpcFrameReader::call(received_);
        if (last.isObject()) {
            ParseInvoke();
        }
    }
    segment.setAnswered(own, mark.number);
    (isServer ? svrRead : clientRead).release();
}
