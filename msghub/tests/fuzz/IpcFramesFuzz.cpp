// Fuzzes the local socket's frame splitter with any byte stream, cut into
// reads where the input says: the frames never depend on where the reads
// end, none holds a separator or exceeds the bound, and what is kept stays
// within it.
#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "IpcFrameSplitter.h"
#include "QuietLog.h"

namespace {

const int kBound = 64;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceQtLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    // The first byte picks the length of the reads; the rest is the stream.
    const int step = 1 + data[0] % 17;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), int(size - 1));

    IpcFrameSplitter whole(kBound);
    const QList<QByteArray> expected = whole.feed(stream);

    IpcFrameSplitter pieces(kBound);
    QList<QByteArray> frames;
    for (int at = 0; at < stream.size(); at += step) {
        frames += pieces.feed(stream.mid(at, step));
        if (pieces.pendingSize() > kBound + 5) {
            std::abort();
        }
    }
    if (frames != expected) {
        std::abort();
    }
    for (const QByteArray& frame : frames) {
        if (frame.isEmpty() || frame.size() > kBound || frame.contains("@VEKPC")) {
            std::abort();
        }
    }
    return 0;
}
