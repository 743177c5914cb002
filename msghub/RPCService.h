#pragma once

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSharedMemory>
#include <QString>
#include <QThread>

#include <atomic>

#include "FileLock.h"
#include "NamedSemaphore.h"
#include "RpcNames.h"

// A channel of one-way calls to the paired process through one shared-memory
// segment. A call is an RpcFrame: a signed 32-bit little-endian length n at
// offset 0 and n bytes of JSON text after it; the segment holds one frame at a
// time for both directions. The process that creates the segment is the
// server, the one that attaches to it the client. A sender writes its frame,
// signals its write semaphore and waits on the other side's read semaphore;
// each side has one receive thread that waits on the other side's write
// semaphore, hands the call to ParseInvoke and then signals its own read
// semaphore.
//
// Besides the frames and the four semaphores, the two sides take a lock file
// around each exchange, so that calls that both sides make at the same moment
// do not overwrite each other in the one segment.
//
// Subclasses start the receive thread with startReceiving() at the end of
// their constructor and stop it with stopReceiving() first thing in their
// destructor, so that ParseInvoke never runs on a part-built or part-destroyed
// object.
class Q_DECL_EXPORT RPCService : public QThread {
    Q_OBJECT

public:
    static constexpr int kSegmentSize = 1048576;
    // The longest call text: the segment less the length field.
    static constexpr int kMaxCallSize = kSegmentSize - 4;
    static constexpr int kDefaultSendTimeoutMs = 2000;

    // Opens the channel under the process's default names (the product's own
    // unless setDefaultNames changed them).
    RPCService();
    explicit RPCService(const RpcNames& names);
    ~RPCService() override;

    static void setDefaultNames(const RpcNames& names);
    static RpcNames defaultNames();

    // Sends {"function", "0"}.
    bool invoke(const QString& function, int p0);
    // Sends {"function", "paramSize": 2, "0", "1"}.
    bool invoke(const QString& function, int p0, const QString& p1);
    // Writes one frame of n bytes and returns once the other side's receive
    // thread has handled it: true then. False when the call was refused (too
    // long, no segment, made from a receive thread) or not answered within the
    // send time-out; a call the other side had already taken may still be
    // handled there later.
    bool send(const char* bytes, int n);

    bool isServerSide() const { return isServer; }
    bool isAttached() const { return segment.isAttached(); }
    RpcNames names() const { return names_; }
    // How long a send waits for the other side; calls go nowhere while no
    // paired process runs, and a caller must not wait for good.
    void setSendTimeout(int ms) { sendTimeoutMs_ = ms; }
    int sendTimeout() const { return sendTimeoutMs_; }

protected:
    void run() override;
    // Acts on the call in last; runs on the receive thread. It must not send
    // on any channel (such a send is refused) and should hand work to other
    // threads by queued signals.
    virtual void ParseInvoke() = 0;

    void startReceiving();
    // Ends the receive loop and joins the thread; the frame in hand is
    // finished first.
    void stopReceiving();

    // The call being handled; read by ParseInvoke.
    QJsonDocument last;

private:
    void openSegment();
    bool sendCall(const QJsonObject& call);
    bool settleOwedReads(NamedSemaphore& peerRead, int timeoutMs);
    void receiveFrame();
    int maxCallSize() const;
    void lockSegment();
    void unlockSegment();

    NamedSemaphore clientRead;
    NamedSemaphore clientWrite;
    NamedSemaphore svrRead;
    NamedSemaphore svrWrite;
    QSharedMemory segment;
    bool isServer = false;

    RpcNames names_;
    FileLock sendLock_;
    // One QSharedMemory object must not be locked by two threads at once (it
    // would take the second lock for the first); this orders the sender and
    // the receive thread of this object.
    QMutex segmentGuard_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> sendTimeoutMs_{kDefaultSendTimeoutMs};
    // Calls the other side took but did not answer in time: their answers are
    // collected before the next frame may be written.
    int owedReads_ = 0;
    QElapsedTimer owedSince_;
    QByteArray received_;
};
