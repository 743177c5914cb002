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

// One end of the channel worked by hand, byte by byte, mark by mark and
// semaphore by semaphore, as a paired process of the product would: to see the exact
// frames an end writes and to hand it frames no end of ours would write.
class RawSide {
public:
    // Attaches to the segment an end under test has made (or makes it) and
    // takes the client role unless asClient is false.
    explicit RawSide(const RpcNames& names, bool asClient = true);

    bool attached() const { return segment_.isAttached() && segment_.holdsRole(); }
    // Lets go of the segment and the role, for another process to take.
    void detach() { segment_.detach(); }
    // Waits for the other side's next frame, reads its length field and text,
    // and signals that it has been read.
    bool take(int* length, QByteArray* text, int timeoutMs = 3000);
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
    bool asClient_;
};
