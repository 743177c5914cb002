// Fuzzes the reading of an RpcFrame out of a segment the other process wrote:
// the input is the whole segment, length field included. Nothing is read past
// its end, and a frame that is taken is exactly the bytes after the field.
#include <QByteArray>
#include <QJsonDocument>
#include <QtEndian>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "QuietLog.h"
#include "RpcFrameReader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceQtLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1 << 20)) {
        return 0;
    }
    // A copy of exactly the input's size, so that the sanitizer sees any read
    // beyond the segment.
    std::unique_ptr<char[]> segment(new char[size ? size : 1]);
    std::memcpy(segment.get(), data, size);
    QByteArray text;
    if (!RpcFrameReader::take(segment.get(), int(size), &text)) {
        return 0;
    }
    const qint32 n = qFromLittleEndian<qint32>(segment.get());
    if (n <= 0 || text.size() != n || std::size_t(n) + 4 > size ||
        std::memcmp(text.constData(), segment.get() + 4, std::size_t(n)) != 0) {
        std::abort();
    }
    const QJsonDocument call = RpcFrameReader::call(text);
    if (!call.isNull() && !call.isObject()) {
        std::abort();
    }
    return 0;
}
