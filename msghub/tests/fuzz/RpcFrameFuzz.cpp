// Fuzzes the reading of an RpcFrame out of a segment the other process wrote:
// the input is the whole segment, length field included. Nothing is read past
// its end, and a frame read in place reads as the bytes after the field do.
// And the writing of a call: the input taken as a UTF-16 text, written as a
// call's function name and text, gives what Qt's writer gives.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QtEndian>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "QuietLog.h"
#include "RpcCallWriter.h"
#include "RpcFrameReader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceQtLog();
    return 0;
}

namespace {

void checkWriter(const std::uint8_t* data, std::size_t size) {
    QString units(int(size / 2), Qt::Uninitialized);
    std::memcpy(units.data(), data, size / 2 * 2);
    std::uint32_t p0Bits = 0;
    std::memcpy(&p0Bits, data, size < 4 ? size : 4);
    const int p0 = int(p0Bits);
    // The function name is the text's first few units, the rest is the text.
    const QString function = units.left(units.size() % 7);
    QByteArray written;
    RpcCallWriter::write(&written, function, p0);
    if (written != QJsonDocument(QJsonObject{{"function", function}, {"0", p0}}).toJson()) {
        std::abort();
    }
    RpcCallWriter::write(&written, function, p0, units);
    const QJsonObject two{{"function", function}, {"paramSize", 2}, {"0", p0}, {"1", units}};
    if (written != QJsonDocument(two).toJson()) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1 << 20)) {
        return 0;
    }
    // A copy of exactly the input's size, so that the sanitizer sees any read
    // beyond the segment.
    std::unique_ptr<char[]> segment(new char[size ? size : 1]);
    std::memcpy(segment.get(), data, size);
    checkWriter(data, size);
    const int n = RpcFrameReader::length(segment.get(), int(size));
    const QJsonDocument call = RpcFrameReader::read(segment.get(), int(size));
    if (n <= 0) {
        if (!call.isNull()) {
            std::abort();
        }
        return 0;
    }
    if (n != qFromLittleEndian<qint32>(segment.get()) || std::size_t(n) + 4 > size) {
        std::abort();
    }
    const QJsonDocument copied = RpcFrameReader::call(QByteArray(segment.get() + 4, n));
    if (call != copied || (!call.isNull() && !call.isObject())) {
        std::abort();
    }
    return 0;
}
