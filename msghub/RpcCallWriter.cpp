#include "RpcCallWriter.h"

#include <cstring>

#include "QtJsonText.h"

namespace {

char* put(char* at, const char* text) {
    const size_t size = std::strlen(text);
    std::memcpy(at, text, size);
    return at + size;
}

// The longest text of the parts besides the strings: braces, keys, quotes,
// indentation, line breaks and the numbers.
const int kFrameSize = 96;

}  // namespace

void RpcCallWriter::write(QByteArray* out, const QString& function, int p0) {
    out->resize(kFrameSize + QtJsonText::maxStringSize(function.size()));
    char* const begin = out->data();
    char* at = put(begin, "{\n    \"0\": ");
    at = QtJsonText::writeInt(at, p0);
    at = put(at, ",\n    \"function\": \"");
    at = QtJsonText::writeString(at, function, false);
    at = put(at, "\"\n}\n");
    out->resize(int(at - begin));
}

void RpcCallWriter::write(QByteArray* out, const QString& function, int p0, const QString& p1) {
    out->resize(kFrameSize + QtJsonText::maxStringSize(function.size()) +
                QtJsonText::maxStringSize(p1.size()));
    char* const begin = out->data();
    char* at = put(begin, "{\n    \"0\": ");
    at = QtJsonText::writeInt(at, p0);
    at = put(at, ",\n    \"1\": \"");
    at = QtJsonText::writeString(at, p1, false);
    at = put(at, "\",\n    \"function\": \"");
    at = QtJsonText::writeString(at, function, false);
    at = put(at, "\",\n    \"paramSize\": 2\n}\n");
    out->resize(int(at - begin));
}
