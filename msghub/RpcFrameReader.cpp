/*
 * Checks a frame's length against the segment before any text is touched, then parses the text
 * where it lies.
 */
#include "RpcFrameReader.h"

#include <QtEndian>

int RpcFrameReader::length(const char* segment, int size) {
    if (!segment || size < 4) {
        return 0;
    }
    const qint32 n = qFromLittleEndian<qint32>(segment);
    if (n <= 0) {
        return 0;
    }
    // With a full segment of 1048576 bytes, n may be at most 1048572; 1048573 is dropped.
    if (n > size - 4) {
        qInfo("RPCService: a frame claims %d bytes, more than the segment holds; dropped", n);
        return 0;
    }
    return n;
}

QJsonDocument RpcFrameReader::call(const QByteArray& text) {
    const QJsonDocument document = QJsonDocument::fromJson(text);
    // Parse errors, arrays and scalars all become a null document.
    return document.isObject() ? document : QJsonDocument();
}

QJsonDocument RpcFrameReader::read(const char* segment, int size) {
    const int n = length(segment, size);
    if (n <= 0) {
        return QJsonDocument();
    }
    // The parser keeps nothing of the bytes it reads.
    return call(QByteArray::fromRawData(segment + 4, n));
}
