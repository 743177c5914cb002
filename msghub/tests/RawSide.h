#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "NamedSemaphore.h"
#include "RpcNames.h"
#include "SharedSegment.h"

// Names of a channel no other test, run or process uses.
RpcNames uniqueRpcNames();
// What is left of a channel in the system (semaphores, segment);
// empty once every end has closed.
QStringList channelLeftovers(const RpcNames& names);

// One end of the channel worked by hand, byte by byte and semaphore by
// semaphore, exactly as a paired process that speaks only the frames and the
// semaphores does: it takes no role, marks nothing and takes no lock. To see
// the exact frames an end writes, to hand it frames no end of ours would
// write, and to show that such a process is served both ways.
class RawSide {
public:
    // Opens the segment an end under test has made (or makes it) and plays
    // the client unless asClient is false.
    explicit RawSide(const RpcNames& names, bool asClient = true);

    bool attached() const { return segment_.isAttached(); }
    // Lets go of the segment, as the process would by ending.
    void detach() { segment_.detach(); }
    // Waits for the other side's next frame, reads its length field and text,
    // and signals that it has been read.
    bool take(int* length, QByteArray* text, int timeoutMs = 3000);
    // Waits for the other side's next frame without reading it or signalling:
    // the frame is taken, and its reader ends or answers later.
    bool wake(int timeoutMs = 3000);
    // Signals that the frame taken by wake has been read.
    void answer() { ownRead_.release(); }
    // Writes a frame with this length field followed by bytes, signals it and
    // waits for the other side to have read it.
    bool put(qint32 length, const QByteArray& bytes, int timeoutMs = 3000);
    bool putCall(const QJsonObject& call, int timeoutMs = 3000);

private:
    SharedSegment segment_;
    NamedSemaphore ownWrite_;
    NamedSemaphore ownRead_;
    NamedSemaphore peerWrite_;
    NamedSemaphore peerRead_;
};
