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
//
// The frames of a read are handed out where they lie in it, without a copy;
// only a frame that the end of a read cuts in two is copied, each of its
// bytes once, into the part-frame kept until its rest comes.
class IpcFrameSplitter {
public:
    // 16 MiB: far more than any frame the hub sends.
    static constexpr int kMaxPending = 16 * 1024 * 1024;

    explicit IpcFrameSplitter(int maxPending = kMaxPending) : maxPending_(maxPending) {}

    // A frame text, inside the bytes a Stretch holds.
    struct Cut {
        const char* data;
        int size;
    };
    // The bytes the frames of one feed lie in: the frame completed from the
    // part kept from earlier reads, and the bytes fed. Valid while it lives.
    struct Stretch {
        QByteArray completed;
        QByteArray fed;
    };

    // Takes the next bytes of the stream; returns the non-empty frame texts
    // they complete, in order.
    QList<QByteArray> feed(const QByteArray& bytes);
    // The same without a copy a frame: sets frames to the non-empty frame
    // texts the bytes complete, in order, and returns the bytes they lie in.
    Stretch feed(const QByteArray& bytes, QVector<Cut>* frames);
    // Forgets what was kept, for a new connection.
    void clear();
    // Bytes kept for a frame whose separator has not come yet: at most
    // maxPending and the first bytes of a separator.
    int pendingSize() const { return pending_.size(); }

private:
    // Where the separator that ends the kept part-frame lies: its end in
    // bytes, and how many of its bytes were kept; -1 when bytes hold none.
    int endOfPending(const QByteArray& bytes, int* keptSeparator) const;
    void keep(const char* bytes, int size);
    void logDropped() const;

    QByteArray pending_;
    // The frame being received has been dropped; its rest is skipped up to
    // the next separator.
    bool skipping_ = false;
    int maxPending_;
};
