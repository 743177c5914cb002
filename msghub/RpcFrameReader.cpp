#include "RpcFrameReader.h"

#include <QtEndian>

#include <cstring>

bool RpcFrameReader::take(const char* segment, int size, QByteArray* text) {
    if (!segment || size < 4) {
        return false;
    }
    const qint32 n = qFromLittleEndian<qint32>(segment);
    if (n <= 0) {
        return false;
    }
    if (n > size - 4) {
        qInfo("RPCService: a frame claims %d bytes, more than the segment holds; dropped", n);
        return false;
    }
    text->resize(n);
    std::memcpy(text->data(), segment + 4, size_t(n));
    return true;
}

QJsonDocument RpcFrameReader::call(const QByteArray& text) {
    const QJsonDocument document = QJsonDocument::fromJson(text);
    return document.isObject() ? document : QJsonDocument();
}
