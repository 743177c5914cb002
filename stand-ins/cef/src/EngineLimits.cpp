#include "EngineLimits.h"

#include <QByteArray>

namespace cefstub {

namespace {

// "data:text/html;charset=UTF-8," in front of the encoded string.
const int kDataPrefixChars = 29;

bool unreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

bool EngineLimits::tooLong(const QUrl& url) {
    return url.toEncoded().size() > maxUrlChars;
}

QString EngineLimits::fitting(const QString& html) {
    const QByteArray bytes = html.toUtf8();
    int budget = maxUrlChars - kDataPrefixChars;
    int end = 0;  // bytes that fit, ending where a character ends
    for (int i = 0; i < bytes.size(); ++i) {
        budget -= unreserved(bytes[i]) ? 1 : 3;
        if (budget < 0) {
            return QString::fromUtf8(bytes.constData(), end);
        }
        // A character ends where the next byte does not continue it.
        if (i + 1 == bytes.size() || (static_cast<unsigned char>(bytes[i + 1]) & 0xC0) != 0x80) {
            end = i + 1;
        }
    }
    return html;
}

}  // namespace cefstub
