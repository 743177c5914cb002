#include "IpcFrameSplitter.h"

#include <QtGlobal>

namespace {

const char kSeparator[] = "@VEKPC";
const int kSeparatorSize = sizeof(kSeparator) - 1;

}  // namespace

QList<QByteArray> IpcFrameSplitter::feed(const QByteArray& bytes) {
    QVector<Cut> cuts;
    const QByteArray complete = feed(bytes, &cuts);
    QList<QByteArray> frames;
    frames.reserve(cuts.size());
    for (const Cut& cut : cuts) {
        frames.append(complete.mid(cut.from, cut.size));
    }
    return frames;
}

QByteArray IpcFrameSplitter::feed(const QByteArray& bytes, QVector<Cut>* frames) {
    frames->clear();
    if (bytes.isEmpty()) {
        return QByteArray();
    }
    // A separator may straddle the end of what was kept from the last read;
    // what lies before that has been searched already.
    const int searchFrom = qMax(0, pending_.size() - (kSeparatorSize - 1));
    pending_.append(bytes);

    int frameStart = 0;
    for (int at = pending_.indexOf(kSeparator, searchFrom); at >= 0;
         at = pending_.indexOf(kSeparator, frameStart)) {
        if (skipping_) {
            // The tail of a frame already dropped.
            skipping_ = false;
        } else if (at - frameStart > maxPending_) {
            // Whole in one read, but no shorter than one that is dropped when
            // its reads come apart.
            logDropped();
        } else if (at > frameStart) {
            frames->append(Cut{frameStart, at - frameStart});
        }
        frameStart = at + kSeparatorSize;
    }
    // The completed stretch leaves with the caller; only the start of the
    // next frame stays.
    QByteArray complete;
    if (frameStart == pending_.size()) {
        complete.swap(pending_);
    } else if (frameStart > 0) {
        complete = pending_;
        pending_ = complete.mid(frameStart);
    }
    // The kept bytes may end in the first bytes of the separator, which are
    // not the frame's.
    if (pending_.size() > maxPending_ + kSeparatorSize - 1) {
        if (!skipping_) {
            logDropped();
        }
        skipping_ = true;
        // Only what could be the start of the next separator is kept; the
        // rest goes, with the memory that held it.
        pending_ = pending_.right(kSeparatorSize - 1);
    }
    return complete;
}

void IpcFrameSplitter::logDropped() const {
    qCritical("IPC: a frame of more than %d bytes; dropped up to its separator", maxPending_);
}

void IpcFrameSplitter::clear() {
    pending_.clear();
    skipping_ = false;
}
