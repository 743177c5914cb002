#pragma once

#include <QByteArray>
#include <QJsonDocument>

// Reads an RpcFrame out of a segment the other process wrote: a signed 32-bit
// little-endian length n at offset 0 and n bytes of JSON text after it. The
// other process is not trusted: a length of 0 or less carries no call, a
// length beyond the segment is refused and never read past its end, and a
// text that is not a JSON object is no call.
class RpcFrameReader {
public:
    // The length of the frame's text; 0 when the frame carries no call.
    static int length(const char* segment, int size);
    // The call written in text; a null document when it is no JSON object.
    static QJsonDocument call(const QByteArray& text);
    // The call of the frame, read where it lies without copying its text
    // first; a null document when the frame carries no call.
    static QJsonDocument read(const char* segment, int size);
};
