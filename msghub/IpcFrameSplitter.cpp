#include "IpcFrameSplitter.h"

#include <QtGlobal>

#include <cstring>

namespace {

const char kSeparator[] = "@VEKPC";
const int kSeparatorSize = sizeof(kSeparator) - 1;
// A part-frame is kept with room for the rest of a frame of about this size,
// so that its bytes are not moved again when the rest comes.
const int kKeptRoom = 4096;

}  // namespace

QList<QByteArray> IpcFrameSplitter::feed(const QByteArray& bytes) {
    QVector<Cut> cuts;
    const Stretch stretch = feed(bytes, &cuts);
    QList<QByteArray> frames;
    frames.reserve(cuts.size());
    for (const Cut& cut : cuts) {
        frames.append(QByteArray(cut.data, cut.size));
    }
    return frames;
}

int IpcFrameSplitter::endOfPending(const QByteArray& bytes, int* keptSeparator) const {
    // A separator may straddle the end of what was kept; what lies before
    // that has been searched already.
    const int kept = qMin(pending_.size(), kSeparatorSize - 1);
    char window[2 * kSeparatorSize];
    const int fromBytes = qMin(bytes.size(), kSeparatorSize - 1);
    std::memcpy(window, pending_.constData() + pending_.size() - kept, size_t(kept));
    std::memcpy(window + kept, bytes.constData(), size_t(fromBytes));
    for (int at = 0; at + kSeparatorSize <= kept + fromBytes; ++at) {
        if (std::memcmp(window + at, kSeparator, kSeparatorSize) == 0) {
            *keptSeparator = qMax(0, kept - at);
            return at + kSeparatorSize - kept;
        }
    }
    *keptSeparator = 0;
    const int at = bytes.indexOf(kSeparator);
    return at < 0 ? -1 : at + kSeparatorSize;
}

void IpcFrameSplitter::keep(const char* bytes, int size) {
    if (pending_.isEmpty()) {
        pending_.reserve(qMin(maxPending_ + kSeparatorSize, qMax(2 * size, kKeptRoom)));
    }
    pending_.append(bytes, size);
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
}

IpcFrameSplitter::Stretch IpcFrameSplitter::feed(const QByteArray& bytes, QVector<Cut>* frames) {
    frames->clear();
    Stretch stretch;
    if (bytes.isEmpty()) {
        return stretch;
    }
    int from = 0;
    if (!pending_.isEmpty() || skipping_) {
        int keptSeparator = 0;
        const int end = endOfPending(bytes, &keptSeparator);
        if (end < 0) {
            keep(bytes.constData(), bytes.size());
            return stretch;
        }
        // The kept part-frame is completed with the new bytes before the
        // separator, and leaves with the caller.
        const int rest = end - kSeparatorSize + keptSeparator;
        pending_.append(bytes.constData(), qMax(0, rest));
        pending_.chop(keptSeparator);
        if (skipping_) {
            // The tail of a frame already dropped.
            skipping_ = false;
        } else if (pending_.size() > maxPending_) {
            logDropped();
        } else if (!pending_.isEmpty()) {
            stretch.completed.swap(pending_);
            frames->append(Cut{stretch.completed.constData(), stretch.completed.size()});
        }
        pending_.clear();
        from = end;
    }
    stretch.fed = bytes;
    const char* const data = bytes.constData();
    for (int at = bytes.indexOf(kSeparator, from); at >= 0; at = bytes.indexOf(kSeparator, from)) {
        if (at - from > maxPending_) {
            // Whole in one read, but no shorter than one that is dropped when
            // its reads come apart.
            logDropped();
        } else if (at > from) {
            frames->append(Cut{data + from, at - from});
        }
        from = at + kSeparatorSize;
    }
    if (from < bytes.size()) {
        keep(data + from, bytes.size() - from);
    }
    return stretch;
}

void IpcFrameSplitter::logDropped() const {
    qCritical("IPC: a frame of more than %d bytes; dropped up to its separator", maxPending_);
}

void IpcFrameSplitter::clear() {
    pending_.clear();
    skipping_ = false;
}
