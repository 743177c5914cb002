#pragma once

#include <QByteArray>
#include <QList>
#include <QVector>

// Cuts the byte stream of the local socket into frame texts, each followed on
// the wire by "@VEKPC". Bytes after the last separator wait for the rest of
// their frame, but never more than maxPending of them: a peer that streams on
// without a separator would otherwise make this process keep everything. Past
// the bound the part-frame is dropped (with one log line), everything up to
// the next separator goes with it, and the frames after that arrive whole. A
// frame longer than the bound is dropped also when it comes in one read.
class IpcFrameSplitter {
public:
    // 16 MiB: far more than any frame the hub sends.
    static constexpr int kMaxPending = 16 * 1024 * 1024;

    explicit IpcFrameSplitter(int maxPending = kMaxPending) : maxPending_(maxPending) {}

    // Where a frame lies in the bytes that feed hands back.
    struct Cut {
        int from;
        int size;
    };

    // Takes the next bytes of the stream; returns the non-empty frame texts
    // they complete, in order.
    QList<QByteArray> feed(const QByteArray& bytes);
    // The same without a copy a frame: returns the stretch of the stream that
    // the bytes complete, and sets frames to where the non-empty frame texts
    // lie in it, in order.
    QByteArray feed(const QByteArray& bytes, QVector<Cut>* frames);
    // Forgets what was kept, for a new connection.
    void clear();
    // Bytes kept for a frame whose separator has not come yet: at most
    // maxPending and the first bytes of a separator.
    int pendingSize() const { return pending_.size(); }

private:
    void logDropped() const;

    QByteArray pending_;
    // The frame being received has been dropped; its rest is skipped up to
    // the next separator.
    bool skipping_ = false;
    int maxPending_;
};
