/*
 * Writes and reads the frame body without building a JSON document. appendBody lays out a fixed
 * head, the escaped text from QtJsonText, a fixed middle, the decimal type and a closing brace.
 * readBody first tries readWritersShape, a hand parser for exactly that layout, and hands anything
 * it refuses to Qt's JSON reader. The hand parser finds the type by working backwards from the
 * closing brace, then decodes the text between head and middle into UTF-16 itself. It returns
 * false at the first byte it does not take, so the fallback decides in every doubtful case.
 */
#include "IpcFrameCodec.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cstring>

#include "QtJsonText.h"

namespace {

// The fixed bytes around the text; sizeof minus one leaves out the terminating NUL, so each size
// is nine.
const char kHead[] = "{\"data\":\"";
const int kHeadSize = sizeof(kHead) - 1;
const char kMiddle[] = "\",\"type\":";
const int kMiddleSize = sizeof(kMiddle) - 1;

inline int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// One UTF-8 sequence starting at *at, as Qt's JSON reader takes it: no
// overlong forms, no surrogates, nothing above U+10FFFF. Returns the code
// point or -1 and leaves *at past the sequence.
inline int decodeUtf8(const unsigned char** at, const unsigned char* end) {
    const unsigned char* p = *at;
    const unsigned lead = *p;
    int length;
    unsigned point;
    unsigned smallest;
    // Lead bytes 0xc0, 0xc1 and those above 0xf4 fall to the else branch, as do the continuation
    // bytes 0x80 to 0xbf, which cannot start a sequence.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        point = lead & 0x1f;
        smallest = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        point = lead & 0x0f;
        smallest = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        point = lead & 0x07;
        smallest = 0x10000;
    } else {
        return -1;
    }
    // A sequence cut off by the end of the text fails instead of reading past end.
    if (end - p < length) {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xc0) != 0x80) {
            return -1;
        }
        point = (point << 6) | (p[i] & 0x3f);
    }
    // Example: 0xe0 0x80 0x80 gives point 0, below smallest 0x800, so this overlong form is
    // refused. 0xed 0xa0 0x80 gives 0xd800, a surrogate, and is also refused.
    if (point < smallest || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) {
        return -1;
    }
    *at = p + length;
    return int(point);
}

}  // namespace

void IpcFrameCodec::appendBody(QByteArray* out, int type, const QString& data) {
    const int start = out->size();
    // The buffer is first grown to the worst case, so the writers can fill raw memory without
    // checks. The final resize trims it to what was actually written.
    out->resize(start + kHeadSize + QtJsonText::maxStringSize(data.size()) + kMiddleSize +
                QtJsonText::kMaxIntSize + 1);
    // begin is taken after the resize, because growing may move the data.
    char* const begin = out->data();
    char* at = begin + start;
    std::memcpy(at, kHead, kHeadSize);
    at += kHeadSize;
    at = QtJsonText::writeString(at, data, true);
    std::memcpy(at, kMiddle, kMiddleSize);
    at += kMiddleSize;
    at = QtJsonText::writeInt(at, type);
    *at++ = '}';
    out->resize(int(at - begin));
}

bool IpcFrameCodec::readBody(const char* bytes, int size, int* type, QString* data) {
    // When the fast path refuses, the whole body goes through QJsonDocument.
    if (readWritersShape(bytes, size, type, data)) {
        return true;
    }
    // fromRawData wraps the bytes without copying them. A text that is not an object yields an
    // empty object and is dropped just like an empty one.
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromRawData(bytes, size)).object();
    if (body.isEmpty()) {
        return false;
    }
    *type = body.value(QLatin1String("type")).toInt();
    *data = body.value(QLatin1String("data")).toString();
    return true;
}

bool IpcFrameCodec::readWritersShape(const char* bytes, int size, int* type, QString* data) {
    // The shortest accepted body is head, middle, one digit and the brace around an empty text,
    // twenty bytes. Anything not starting with the head or not ending in a brace is left to Qt.
    if (size < kHeadSize + kMiddleSize + 2 || std::memcmp(bytes, kHead, kHeadSize) != 0 ||
        bytes[size - 1] != '}') {
        return false;
    }
    // The type: plain digits as the writer makes them, short enough for an int.
    const char* digitsEnd = bytes + size - 1;
    const char* digits = digitsEnd;
    // Digits are collected backwards from the brace. Example: a body ending in "type":13} gives
    // the digits 13 and a digitCount of 2.
    while (digits > bytes && digits[-1] >= '0' && digits[-1] <= '9') {
        --digits;
    }
    const int digitCount = int(digitsEnd - digits);
    // At most nine digits keeps number below 10^9, which fits an int, so the loop below cannot
    // overflow. A leading zero, as in 07, is refused and left to Qt's reader.
    if (digitCount == 0 || digitCount > 9 || (digitCount > 1 && digits[0] == '0')) {
        return false;
    }
    // With a minus sign directly before the digits, the middle must end right before that sign
    // instead of before the digits.
    const bool negative = digits > bytes && digits[-1] == '-';
    const char* middle = (negative ? digits - 1 : digits) - kMiddleSize;
    // The middle may not reach back into the head; a body whose text would have negative length
    // fails here.
    if (middle < bytes + kHeadSize || std::memcmp(middle, kMiddle, kMiddleSize) != 0) {
        return false;
    }
    // -0 is refused here and left to Qt's reader.
    if (negative && digitCount == 1 && digits[0] == '0') {
        return false;
    }
    // Example: the digits 1 and 3 give 0*10+1 = 1, then 1*10+3 = 13.
    int number = 0;
    for (const char* d = digits; d < digitsEnd; ++d) {
        number = number * 10 + (*d - '0');
    }

    // The text: one string, ending right before the middle; UTF-16 is never
    // longer than the UTF-8 it comes from.
    const auto* at = reinterpret_cast<const unsigned char*>(bytes + kHeadSize);
    const auto* end = reinterpret_cast<const unsigned char*>(middle);
    // Qt's reader drops a byte-order mark at the start of a text; what it
    // makes of that is its own to say.
    if (end - at >= 3 && at[0] == 0xef && at[1] == 0xbb && at[2] == 0xbf) {
        return false;
    }
    QString text(int(end - at), Qt::Uninitialized);
    ushort* out = reinterpret_cast<ushort*>(text.data());
    ushort* const outBegin = out;
    while (at < end) {
        const unsigned c = *at;
        // Printable ASCII other than the quote and the backslash is copied as one unit.
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            *out++ = ushort(c);
            ++at;
        } else if (c == '\\') {
            // A backslash as the last byte of the text has nothing to escape.
            if (end - at < 2) {
                return false;
            }
            const char kind = char(at[1]);
            at += 2;
            switch (kind) {
                case '"':
                    *out++ = '"';
                    break;
                case '\\':
                    *out++ = '\\';
                    break;
                case '/':
                    *out++ = '/';
                    break;
                case 'b':
                    *out++ = '\b';
                    break;
                case 'f':
                    *out++ = '\f';
                    break;
                case 'n':
                    *out++ = '\n';
                    break;
                case 'r':
                    *out++ = '\r';
                    break;
                case 't':
                    *out++ = '\t';
                    break;
                case 'u': {
                    if (end - at < 4) {
                        return false;
                    }
                    unsigned unit = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int digit = hexValue(char(at[i]));
                        if (digit < 0) {
                            return false;
                        }
                        unit = (unit << 4) | unsigned(digit);
                    }
                    at += 4;
                    *out++ = ushort(unit);
                    break;
                }
                default:
                    // Any other escape letter is not JSON, so Qt's reader decides what to make of
                    // the body.
                    return false;
            }
        } else if (c >= 0x80) {
            // decodeUtf8 advances at past the whole sequence itself.
            const int point = decodeUtf8(&at, end);
            if (point < 0) {
                return false;
            }
            // Code points above U+FFFF become a surrogate pair. Example: U+1F600 minus 0x10000 is
            // 0xF600; 0xF600>>10 is 0x3D, giving 0xD83D, and 0xF600&0x3FF is 0x200, giving 0xDE00.
            if (point >= 0x10000) {
                *out++ = ushort(0xd800 + ((point - 0x10000) >> 10));
                *out++ = ushort(0xdc00 + ((point - 0x10000) & 0x3ff));
            } else {
                *out++ = ushort(point);
            }
        } else {
            // A bare quote ends the string early, and raw control characters
            // are left to Qt's reader to judge.
            return false;
        }
    }
    // Shrinks the text to the units written. The outputs are assigned only on success, so a
    // refused body leaves type and data untouched.
    text.truncate(int(out - outBegin));
    *type = negative ? -number : number;
    *data = std::move(text);
    return true;
}
