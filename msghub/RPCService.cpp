#include "RPCService.h"

#include <QtEndian>

#include <cstring>

#include "RpcCallWriter.h"
#include "RpcFrameReader.h"

namespace {

// How often a sender whose wait sleeps looks whether the other side is
// still there.
const int kPeerPollMs = 20;
// How long stopping waits for the receive thread to wake before it wakes it
// again (a sender of the other side taking back its call may have taken the
// first wake-up).
const int kStopWakeMs = 100;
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

}  // namespace

// A send's time-out, read from the clock only once a wait has to sleep: a
// call answered at once reads no clock.
class RPCService::Deadline {
public:
    explicit Deadline(int ms) : ms_(ms) {}
    int remainingMs() {
        start();
        return int(qMax<qint64>(0, timer_.remainingTime()));
    }
    bool hasExpired() {
        start();
        return timer_.hasExpired();
    }

private:
    void start() {
        if (!started_) {
            timer_ = QDeadlineTimer(ms_);
            started_ = true;
        }
    }

    int ms_;
    bool started_ = false;
    QDeadlineTimer timer_;
};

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
    using Role = SharedSegment::Role;
    // Alone with the segment, this process made it: the server. Otherwise it
    // takes the role left free; when neither is held, the process there is a
    // paired process that takes no role and made the segment: the server.
    Role first = Role::Server;
    if (segment.othersAttached() &&
        !(segment.isRoleTaken(Role::Client) && !segment.isRoleTaken(Role::Server))) {
        first = Role::Client;
    }
    const Role second = first == Role::Server ? Role::Client : Role::Server;
    if (segment.takeRole(first)) {
        isServer = first == Role::Server;
    } else if (segment.takeRole(second)) {
        isServer = second == Role::Server;
    } else {
        qCritical("RPCService: the channel %s has both its ends already",
                  qUtf8Printable(names_.segment));
        segment.detach();
        return;
    }
    clearLeftovers();
}

void RPCService::clearLeftovers() {
    // A paired process that takes no role may have written a call already
    // and be waiting for it to be read: its wake-up is no leftover.
    if (segment.othersAttached() && !peerIsOurs()) {
        return;
    }
    if (!segment.lockExchange(kOpenWaitMs)) {
        qInfo("RPCService: the other side keeps the channel busy; nothing cleared");
        return;
    }
    // No exchange is under way: every count is a wake-up left over from a
    // process that died in one, or from a sender that took its call back.
    // The marks tell such wake-ups apart anyway; this spares the first
    // exchanges of waking for nothing.
    for (NamedSemaphore* semaphore : {&clientRead, &clientWrite, &svrRead, &svrWrite}) {
        semaphore->drain();
    }
    segment.unlockExchange();
}

SharedSegment::Role RPCService::ownRole() const {
    return isServer ? SharedSegment::Role::Server : SharedSegment::Role::Client;
}

SharedSegment::Role RPCService::peerRole() const {
    return isServer ? SharedSegment::Role::Client : SharedSegment::Role::Server;
}

bool RPCService::peerIsOurs() const {
    // The mark of presence is only a hint (a process that crashed may leave
    // it set); the role's lock tells for sure.
    return segment.mayBeTaken(peerRole()) && segment.isRoleTaken(peerRole());
}

bool RPCService::isPeerThere() const {
    return isAttached() && (segment.isRoleTaken(peerRole()) || segment.othersAttached());
}

void RPCService::startReceiving() {
    if (!isRunning() && isAttached()) {
        stopping_ = false;
        start(QThread::InheritPriority);
    }
}

void RPCService::stopReceiving() {
    stopping_ = true;
    if (!isRunning()) {
        wait();
        return;
    }
    // The receive thread sleeps until a frame comes: one wake-up of its own
    // semaphore ends it.
    NamedSemaphore& incoming = isServer ? clientWrite : svrWrite;
    int given = 0;
    do {
        incoming.release();
        ++given;
    } while (!wait(kStopWakeMs));
    // The thread left on one wake-up; if that was a frame's, the ones given
    // here are still there. Taken back, so that the other side's sender finds
    // its frame not taken rather than wait for an answer from nobody.
    for (int i = 0; i < given; ++i) {
        incoming.tryAcquire();
    }
}

bool RPCService::invoke(const QString& function, int p0) {
    return invokeCall(function, p0, nullptr);
}

bool RPCService::invoke(const QString& function, int p0, const QString& p1) {
    return invokeCall(function, p0, &p1);
}

bool RPCService::invokeCall(const QString& function, int p0, const QString* p1) {
    Outgoing call;
    call.function = &function;
    call.p0 = p0;
    call.p1 = p1;
    // The text is written straight into the segment; only one that may not
    // fit is written aside first, to know its length before anything waits.
    QByteArray text;
    if (RpcCallWriter::maxSize(function, p1) > maxCallSize()) {
        text.resize(RpcCallWriter::maxSize(function, p1));
        text.resize(RpcCallWriter::write(text.data(), function, p0, p1));
        call = Outgoing();
        call.bytes = text.constData();
        call.size = text.size();
    }
    return deliver(call);
}

int RPCService::maxCallSize() const {
    return qMin(kMaxCallSize, segment.size() - 4);
}

bool RPCService::send(const char* bytes, int n) {
    Outgoing call;
    call.bytes = bytes;
    call.size = n;
    return deliver(call);
}

bool RPCService::deliver(const Outgoing& call) {
    if (onReceiveThread) {
        qInfo("RPCService: a call from a receive thread is refused");
        return false;
    }
    if (!isAttached()) {
        qInfo("RPCService: no shared memory; call dropped");
        return false;
    }
    const int n = call.size;
    if (!call.function && (n < 0 || n > maxCallSize() || (n > 0 && !call.bytes))) {
        qInfo("RPCService: a call of %d bytes does not fit; refused", n);
        return false;
    }
    Deadline deadline(sendTimeoutMs_);
    // Behind the calls of this process's other threads.
    if (!sendMutex().tryLock() && !sendMutex().tryLock(deadline.remainingMs())) {
        qInfo("RPCService: earlier calls kept the channel busy; call not delivered");
        return false;
    }
    Answer answer;
    for (;;) {
        answer = exchange(call, deadline);
        // Nobody at the other end: the call waits for a process to come.
        if (answer != Answer::NobodyThere || !waitForPeer(deadline)) {
            break;
        }
    }
    sendMutex().unlock();
    switch (answer) {
        case Answer::NotTaken:
            qInfo("RPCService: nobody took the call in time; call not delivered");
            break;
        case Answer::TakerGone:
            qInfo(
                "RPCService: the other side ended before it answered the call; call not "
                "delivered");
            break;
        default:
            break;
    }
    return answer == Answer::Given;
}

bool RPCService::waitForPeer(Deadline& deadline) const {
    while (!isPeerThere()) {
        if (deadline.hasExpired()) {
            qInfo("RPCService: nobody at the other end; call not delivered");
            return false;
        }
        QThread::msleep(quint32(qMin(kPeerPollMs, qMax(1, deadline.remainingMs()))));
    }
    return true;
}

RPCService::Answer RPCService::exchange(const Outgoing& call, Deadline& deadline) {
    const SharedSegment::Role reader = peerRole();
    // The other end of this system marks itself present, and the frame is
    // written for its generation; any other process that has the segment
    // open speaks only the frames and the semaphores, and the frame is
    // written for whoever holds the role (generation 0).
    quint32 readerGeneration = 0;
    if (segment.mayBeTaken(reader)) {
        readerGeneration = segment.generation(reader);
    } else if (!segment.othersAttached()) {
        return Answer::NobodyThere;
    }
    // Behind the other side's calls.
    if (!segment.lockExchange(0) && !segment.lockExchange(deadline.remainingMs())) {
        qInfo("RPCService: the other side keeps the channel busy; call not delivered");
        return Answer::Refused;
    }
    if (!awaitFreeFrame(deadline)) {
        qInfo("RPCService: an earlier call is still being read; call not delivered");
        segment.unlockExchange();
        return Answer::Refused;
    }
    // Answers to calls of a process gone since: they would only wake this
    // sender for nothing.
    (isServer ? clientRead : svrRead).drain();

    SharedSegment::FrameMark mine{0, reader, SharedSegment::FrameState::Written};
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
        writeFrame(call);
        mine.number = segment.nextFrameNumber();
        segment.setFrameReaderGeneration(readerGeneration);
        segment.setFrameMark(mine);
    }
    (isServer ? svrWrite : clientWrite).release();
    const Answer answer = awaitAnswer(mine, readerGeneration, deadline);
    // A paired process that marks nothing leaves the mark as written: the
    // frame is done with all the same.
    SharedSegment::FrameMark done = mine;
    done.state = SharedSegment::FrameState::Free;
    segment.moveFrameMark(mine, done);
    segment.unlockExchange();
    return answer;
}

void RPCService::writeFrame(const Outgoing& call) {
    char* frame = segment.data();
    int n = call.size;
    if (call.function) {
        n = RpcCallWriter::write(frame + 4, *call.function, call.p0, call.p1);
    } else if (n > 0) {
        std::memcpy(frame + 4, call.bytes, size_t(n));
    }
    qToLittleEndian<qint32>(n, frame);
}

bool RPCService::awaitFreeFrame(Deadline& deadline) {
    // The caller holds the exchange lock, so no writer of either side is in an
    // exchange: a frame still marked written was left by a writer that died
    // in one (or read by a paired process that marks nothing), and a taken
    // frame is being read out by its reader.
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
            // Its reader died while reading it.
            segment.moveFrameMark(mark, freed);
            continue;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::usleep(200);
    }
}

bool RPCService::isAnswer(quint64 number) const {
    // An end of this system names the frame it answers; a paired process
    // that marks nothing answers by the wake-up alone.
    return segment.answered(peerRole()) == number || !peerIsOurs();
}

RPCService::Answer RPCService::awaitAnswer(const SharedSegment::FrameMark& mine,
                                           quint32 readerGeneration, Deadline& deadline) {
    NamedSemaphore& peerRead = isServer ? clientRead : svrRead;
    NamedSemaphore& written = isServer ? svrWrite : clientWrite;
    const SharedSegment::Role reader = mine.reader;
    // Between two running processes the answer comes within microseconds.
    if (peerRead.tryAcquireBriefly(false) && isAnswer(mine.number)) {
        return Answer::Given;
    }
    // The wait sleeps from here on: the time-out counts from now at the latest.
    deadline.hasExpired();
    for (;;) {
        if (peerRead.acquire(kPeerPollMs)) {
            if (isAnswer(mine.number)) {
                return Answer::Given;
            }
            continue;
        }
        if (segment.answered(reader) == mine.number) {
            return Answer::Given;
        }
        const SharedSegment::FrameMark mark = segment.frameMark();
        if (mark == mine) {
            // No end of this system has taken it (a paired process that marks
            // nothing may be reading it). It waits for its reader until the
            // deadline, or until the end it was written for is gone.
            const bool readerGone =
                !segment.othersAttached() ||
                (readerGeneration != 0 &&
                 (!segment.isRoleTaken(reader) || segment.generation(reader) != readerGeneration));
            if (!readerGone && !deadline.hasExpired()) {
                continue;
            }
            SharedSegment::FrameMark back = mine;
            back.state = SharedSegment::FrameState::Free;
            if (!segment.moveFrameMark(mine, back)) {
                // Taken just now.
                continue;
            }
            // Taken back, and its wake-up with it, unless a reader has woken
            // for it already.
            if (written.tryAcquire()) {
                // Never read: a wake-up left over finds no call here.
                std::lock_guard<std::mutex> lock(frameMutex_);
                qToLittleEndian<qint32>(0, segment.data());
                return readerGone ? Answer::NobodyThere : Answer::NotTaken;
            }
            // An end of this system that woke for it finds it taken back and
            // lets it be; a paired process that marks nothing reads it.
            if (peerIsOurs()) {
                return readerGone ? Answer::NobodyThere : Answer::NotTaken;
            }
            if (segment.othersAttached()) {
                return awaitUnmarkedAnswer(mine.number);
            }
            return peerRead.tryAcquire() ? Answer::Given : Answer::TakerGone;
        }
        if (mark.number == mine.number && mark.reader == reader) {
            // Taken by an end of this system: its answer comes for as long as
            // that process runs.
            quint32 taker = segment.frameReaderGeneration();
            if (taker == 0) {
                taker = readerGeneration;
            }
            if (!segment.isRoleTaken(reader) ||
                (taker != 0 && segment.generation(reader) != taker)) {
                return segment.answered(reader) == mine.number ? Answer::Given : Answer::TakerGone;
            }
            continue;
        }
        // The mark moved on to another frame: nothing of this exchange is
        // left to wait for.
        return segment.answered(reader) == mine.number ? Answer::Given : Answer::TakerGone;
    }
}

RPCService::Answer RPCService::awaitUnmarkedAnswer(quint64 number) {
    NamedSemaphore& peerRead = isServer ? clientRead : svrRead;
    for (;;) {
        if (peerRead.acquire(kPeerPollMs)) {
            if (isAnswer(number)) {
                return Answer::Given;
            }
            continue;
        }
        if (!segment.othersAttached()) {
            return peerRead.tryAcquire() ? Answer::Given : Answer::TakerGone;
        }
    }
}

void RPCService::run() {
    onReceiveThread = true;
    NamedSemaphore& incoming = isServer ? clientWrite : svrWrite;
    while (!stopping_) {
        // Calls often follow each other closely; an idle channel sleeps
        // until the next one comes, or until it is stopped.
        if (!incoming.tryAcquireBriefly(true) && !incoming.acquire()) {
            continue;
        }
        if (stopping_) {
            break;
        }
        receiveFrame();
    }
}

void RPCService::receiveFrame() {
    const SharedSegment::Role own = ownRole();
    NamedSemaphore& ownRead = isServer ? svrRead : clientRead;
    const SharedSegment::FrameMark mark = segment.frameMark();
    const quint32 meantFor = segment.frameReaderGeneration();
    if (mark.state == SharedSegment::FrameState::Written && mark.reader == own &&
        (meantFor == segment.ownGeneration() || meantFor == 0)) {
        SharedSegment::FrameMark taken = mark;
        taken.state = SharedSegment::FrameState::Taken;
        if (!segment.moveFrameMark(mark, taken)) {
            // Its sender took it back first.
            return;
        }
        // Where the sender looks for the process that took its frame.
        segment.setFrameReaderGeneration(segment.ownGeneration());
        handleFrame(&taken);
        segment.setAnswered(own, mark.number);
        ownRead.release();
        return;
    }
    // No frame of an end of this system for this end. With such an end at
    // the other side, the wake-up is a leftover (from a call taken back, from
    // a frame meant for a process that held this role before) and is passed
    // over. A paired process that speaks only the frames and the semaphores
    // wakes this end for each frame it writes, and every wake-up is answered.
    if (peerIsOurs()) {
        return;
    }
    handleFrame(nullptr);
    ownRead.release();
}

void RPCService::handleFrame(const SharedSegment::FrameMark* taken) {
    frameTaken();
    {
        std::unique_lock<std::mutex> lock(frameMutex_, std::defer_lock);
        if (!taken) {
            lock.lock();
            const SharedSegment::FrameMark now = segment.frameMark();
            if (now.state == SharedSegment::FrameState::Written && now.reader == peerRole()) {
                // The segment holds this end's own call, not yet read by the
                // other side: no call to this end.
                last = QJsonDocument();
                return;
            }
        }
        // Read where it lies; nothing writes the segment meanwhile, as the
        // frame is marked taken or its writer waits for this end's answer.
        last = RpcFrameReader::read(segment.constData(), segment.size());
        // A wake-up left over finds no call here later.
        qToLittleEndian<qint32>(0, segment.data());
    }
    if (taken) {
        SharedSegment::FrameMark read = *taken;
        read.state = SharedSegment::FrameState::Free;
        segment.moveFrameMark(*taken, read);
    }
    if (last.isObject()) {
        ParseInvoke();
    }
}
