/*
 * Writes a call's text straight into a buffer sized in advance by maxSize: put copies the fixed
 * pieces, QtJsonText writes the number and the escaped strings, and the QByteArray overloads grow
 * the array to that bound, write into it and then shrink it to the length written. The keys come
 * out in the order "0", "1", "function", "paramSize", which is sorted order.
 */
#include "RpcCallWriter.h"

#include <cstring>

#include "QtJsonText.h"

namespace {

// Copies text without its terminating NUL and returns the position just after it, so that the
// writes chain.
char* put(char* at, const char* text) {
    const size_t size = std::strlen(text);
    std::memcpy(at, text, size);
    return at + size;
}

// The longest text of the parts besides the strings: braces, keys, quotes,
// indentation, line breaks and the numbers.
const int kFrameSize = 96;

}  // namespace

int RpcCallWriter::maxSize(const QString& function, const QString* p1) {
    return kFrameSize + QtJsonText::maxStringSize(function.size()) +
           (p1 ? QtJsonText::maxStringSize(p1->size()) : 0);
}

int RpcCallWriter::write(char* out, const QString& function, int p0, const QString* p1) {
    char* at = put(out, "{\n    \"0\": ");
    at = QtJsonText::writeInt(at, p0);
    if (p1) {
        at = put(at, ",\n    \"1\": \"");
        at = QtJsonText::writeString(at, *p1, false);
        at = put(at, "\",\n    \"function\": \"");
        at = QtJsonText::writeString(at, function, false);
        at = put(at, "\",\n    \"paramSize\": 2\n}\n");
    } else {
        at = put(at, ",\n    \"function\": \"");
        at = QtJsonText::writeString(at, function, false);
        at = put(at, "\"\n}\n");
    }
    // The distance from out to the last write is the text's length, at most maxSize.
    return int(at - out);
}

void RpcCallWriter::write(QByteArray* out, const QString& function, int p0) {
    // Sized to the bound first so that data() has room for the write; the second resize cuts it to
    // the bytes written.
    out->resize(maxSize(function, nullptr));
    out->resize(write(out->data(), function, p0, nullptr));
}

void RpcCallWriter::write(QByteArray* out, const QString& function, int p0, const QString& p1) {
    out->resize(maxSize(function, &p1));
    out->resize(write(out->data(), function, p0, &p1));
}
