#pragma once

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <mutex>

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
// Roles, as the first process to open the channel is the server and the
// next the client: a process alone with the segment takes the server role,
// and one that finds another process there the role left free. A process of
// this system holds its role for as long as it runs (the system drops it with
// the process), so after a crash the survivor keeps its role and the next
// process takes the free one: never two servers or two clients among them. A
// paired process that speaks only the frames and the semaphores takes no
// role: one that is there before this one is the server, as it made the
// segment. A process that finds both roles taken has no role and sends
// nothing.
//
// Exactly once among the processes of this system. Besides the frames and
// the four semaphores, they take the segment's exchange lock around each
// exchange, so that calls both sides make at the same moment do not overwrite
// each other in the one segment, and they mark each frame (see
// SharedSegment): its number, the end it is written for, and whether it is
// written, taken or free. A reader takes only a frame marked as written for
// it, and a writer writes only over a free frame. A reader's answer names the
// number of the frame it handled, and a sender takes only the answer to its
// own frame. A sender whose frame nobody took in its time takes it back (not
// delivered); once taken, it waits for the answer for as long as the process
// that took it runs, and a taker that ends first makes the call not delivered.
// The semaphores only wake the other side; what they carry is read from the
// marks.
//
// With a paired process that speaks only the frames and the semaphores (it
// holds no role and marks nothing), each end keeps to that protocol alone:
// every wake-up of the receive thread is a frame to read and is answered by
// the read semaphore, and a call to it is delivered once that process has
// read it, that is once it has released its read semaphore. A call it has not
// woken for in time is taken back with its wake-up; one it woke for waits for
// its answer for as long as a process other than this one has the segment
// open. Such a process cannot be kept from writing the segment while this one
// does: calls both make at the very same moment may still meet there.
//
// Each wait (a sender's for its answer, the receive thread's for the next
// call) first tries its semaphore for a few microseconds without sleeping, so
// that a call between two running processes costs no sleeping wake-up; the
// liveness of the other side is looked at only while a wait sleeps.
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
    // thread has handled it: true then. A call waits its turn behind the
    // calls of other threads and of the other side, and for the other side to
    // be there and take it, all within the send time-out; once taken it
    // waits for its answer for as long as the process that took it runs.
    // False when the call was not delivered: refused (too long, no segment or
    // role, made from a receive thread), not taken within the time-out, or
    // taken by a process that ended before it answered.
    bool send(const char* bytes, int n);

    bool isServerSide() const { return isServer; }
    bool isAttached() const { return segment.isAttached() && segment.holdsRole(); }
    // Whether a process holds the other role now, or (a paired process that
    // takes no role) has the segment open.
    bool isPeerThere() const;
    RpcNames names() const { return names_; }
    // How long a send waits for the other side to take its call; calls go
    // nowhere while no paired process runs, and a caller must not wait for
    // good for a process that is not there.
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
    // A call to write into the segment: bytes as they are, or a call text
    // written straight into the segment.
    struct Outgoing {
        const char* bytes = nullptr;
        int size = 0;
        const QString* function = nullptr;
        int p0 = 0;
        const QString* p1 = nullptr;
    };
    enum class Answer { Given, NotTaken, NobodyThere, TakerGone, Refused };
    class Deadline;

    void openSegment();
    void clearLeftovers();
    bool invokeCall(const QString& function, int p0, const QString* p1);
    bool deliver(const Outgoing& call);
    // One try at the exchange.
    Answer exchange(const Outgoing& call, Deadline& deadline);
    // Writes the frame at offset 0.
    void writeFrame(const Outgoing& call);
    // Waits until the frame in the segment has been read out (or its reader
    // is gone); false when the deadline passes first.
    bool awaitFreeFrame(Deadline& deadline);
    // Waits for the answer to the frame just written: until the deadline
    // while nobody has taken it, then for as long as its taker runs.
    Answer awaitAnswer(const SharedSegment::FrameMark& mine, quint32 readerGeneration,
                       Deadline& deadline);
    // A release of the other side's read semaphore while this end waits for
    // the answer to frame number: whether it is that answer.
    bool isAnswer(quint64 number) const;
    // Waits for the answer of a paired process that marks nothing and has
    // woken for the frame, for as long as a process other than this one has
    // the segment open.
    Answer awaitUnmarkedAnswer(quint64 number);
    bool waitForPeer(Deadline& deadline) const;
    // Whether the other role is held by a process of this system now.
    bool peerIsOurs() const;
    SharedSegment::Role ownRole() const;
    SharedSegment::Role peerRole() const;
    void receiveFrame();
    // Hands the call in the segment to ParseInvoke; the frame is free for the
    // next writer once its text has been read.
    void handleFrame(const SharedSegment::FrameMark* taken);
    int maxCallSize() const;

    NamedSemaphore clientRead;
    NamedSemaphore clientWrite;
    NamedSemaphore svrRead;
    NamedSemaphore svrWrite;
    SharedSegment segment;
    bool isServer = false;

    RpcNames names_;
    // Keeps this end's own writes of the segment (a frame and its mark) and
    // its receive thread's reading of a frame that carries no mark apart, so
    // that the one never takes the other's frame half written for its own.
    std::mutex frameMutex_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> sendTimeoutMs_{kDefaultSendTimeoutMs};
};
