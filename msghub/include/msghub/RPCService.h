#pragma once

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>

#include <msghub/msghub_export.h>

#include "NamedSemaphore.h"
#include "RpcNames.h"
#include "SharedSegment.h"

// A channel of one-way calls to the paired process through one shared-memory
// segment. A call is an RpcFrame: a signed 32-bit little-endian length n at
// offset 0 and n bytes of JSON text after it; the segment holds one frame at a
// time for both directions. A sender writes its frame, signals its write
// semaphore and waits on the other side's read semaphore; each side has one
// receive thread that waits on the other side's write semaphore, hands the
// call to ParseInvoke and then signals its own read semaphore.
//
// The segment and the four semaphores live in the user's private folder (platform/PrivateFolder.h)
// under the channel's names; no other user can make, read or signal them, and objects under those
// names that are not this user's are refused (the channel then carries nothing).
//
// Roles: a process is the server while it holds the segment's server role,
// and the client while it holds the client role; the first to open the
// channel takes the server role, the next the client role. The system drops a
// role with its process, so after a crash the survivor keeps its role and the
// next process to open the channel takes the free one: never two servers or
// two clients. A process that finds both taken has no role and sends nothing.
//
// Besides the frames and the four semaphores, the two sides take the
// segment's exchange lock around each exchange, so that calls that both sides
// make at the same moment do not overwrite each other in the one segment.
// Every frame has a number of its own and a mark in the segment (see
// SharedSegment): a reader takes only a frame marked as written for it, and
// marks it free once it has copied it out; a writer writes only over a free
// frame, also when the sender before it gave up waiting with its frame taken
// but not yet copied. A reader's answer names the number of the frame it
// handled, and a sender takes only the answer to its own frame: an answer
// that comes after its sender gave up (or died) is passed over. The
// semaphores only wake the other side; what they carry is read from the
// marks. A call that meets nobody costs four semaphore operations, two of
// them system calls, and no other system call.
//
// Subclasses start the receive thread with startReceiving() at the end of
// their constructor and stop it with stopReceiving() first thing in their
// destructor, so that ParseInvoke never runs on a part-built or part-destroyed
// object.
class MSGHUB_EXPORT RPCService : public QThread {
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

    // Sends {"function", "0"}, written as Qt writes the indented JSON object.
    bool invoke(const QString& function, int p0);
    // Sends {"function", "paramSize": 2, "0", "1"}.
    bool invoke(const QString& function, int p0, const QString& p1);
    // Writes one frame of n bytes and returns once the other side's receive
    // thread has handled it, or has at least taken it: true then. A call
    // waits its turn behind the calls of other threads and of the other side,
    // and for the other side to be there, all within the send time-out. False
    // when the call was not delivered: refused (too long, no segment or role,
    // made from a receive thread), not taken within the time-out, or taken by
    // a process that died before it answered.
    bool send(const char* bytes, int n);

    bool isServerSide() const { return isServer; }
    bool isAttached() const { return segment.isAttached() && segment.holdsRole(); }
    // Whether a process holds the other role now.
    bool isPeerThere() const;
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
    // Called on the receive thread when a frame of the other side has been
    // taken, before it is read out of the segment; a test holds the reader
    // there to show what the other side may and may not do meanwhile.
    virtual void frameTaken() {}

    void startReceiving();
    // Ends the receive loop and joins the thread; the frame in hand is
    // finished first.
    void stopReceiving();

    // The call being handled; read by ParseInvoke.
    QJsonDocument last;

private:
    void openSegment();
    void clearLeftovers();
    enum class Answer { Given, TimedOut, PeerGone };
    // One try at the exchange; Answer::PeerGone when the call was taken back
    // because nobody was at the other end.
    bool exchange(const char* bytes, int n, const QDeadlineTimer& deadline, bool* nobodyThere);
    // Waits until the frame in the segment has been read out (or its reader
    // is gone); false when the deadline passes first.
    bool awaitFreeFrame(const QDeadlineTimer& deadline);
    // Waits until the other side has answered the frame of this number,
    // stopping early when the process of the other role (of that generation)
    // is gone.
    Answer awaitAnswer(NamedSemaphore& peerRead, const QDeadlineTimer& deadline,
                       quint32 peerGeneration, quint64 number);
    bool waitForPeer(const QDeadlineTimer& deadline) const;
    SharedSegment::Role peerRole() const;
    void receiveFrame();
    int maxCallSize() const;

    NamedSemaphore clientRead;
    NamedSemaphore clientWrite;
    NamedSemaphore svrRead;
    NamedSemaphore svrWrite;
    SharedSegment segment;
    bool isServer = false;

    RpcNames names_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> sendTimeoutMs_{kDefaultSendTimeoutMs};
    QByteArray received_;
};
