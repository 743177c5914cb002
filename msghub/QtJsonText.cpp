/*
 * Writes pieces of JSON straight into a caller's buffer, each call returning the new end.
 * writeString turns UTF-16 units into UTF-8 or escapes, and writeInt writes plain decimal digits.
 * The caller sizes the buffer beforehand with maxStringSize or kMaxIntSize.
 */
#include "QtJsonText.h"

namespace {

const char kSeparator[] = "@VEKPC";
// The terminating zero is not counted, so the size is 6.
const int kSeparatorSize = sizeof(kSeparator) - 1;

// Gives lower-case digits for values 0 to 15; for example, 11 gives 'b'.
inline char hexDigit(unsigned value) {
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

// An escape takes six bytes, the most any single unit is written as, hence maxStringSize's six per
// unit.
inline char* writeUnicodeEscape(char* at, unsigned unit) {
    *at++ = '\\';
    *at++ = 'u';
    *at++ = hexDigit((unit >> 12) & 0xf);
    *at++ = hexDigit((unit >> 8) & 0xf);
    *at++ = hexDigit((unit >> 4) & 0xf);
    *at++ = hexDigit(unit & 0xf);
    return at;
}

// Whether the separator's letters follow the "@" at text[at].
inline bool separatorAt(const ushort* text, int at, int size) {
    // Too few units remain for the whole separator, so nothing is read past the end.
    if (size - at < kSeparatorSize) {
        return false;
    }
    // Starts at 1 because the caller has already matched the '@'.
    for (int i = 1; i < kSeparatorSize; ++i) {
        if (text[at + i] != ushort(kSeparator[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

char* QtJsonText::writeString(char* at, const QString& data, bool guardSeparator) {
    const int size = data.size();
    const ushort* text = reinterpret_cast<const ushort*>(data.constData());
    for (int i = 0; i < size; ++i) {
        const unsigned unit = text[i];
        if (unit < 0x80) {
            if (unit >= 0x20 && unit != '"' && unit != '\\') {
                if (guardSeparator && unit == '@' && separatorAt(text, i, size)) {
                    at = writeUnicodeEscape(at, unit);
                } else {
                    *at++ = char(unit);
                }
                continue;
            }
            *at++ = '\\';
            switch (unit) {
                case '"':
                    *at++ = '"';
                    break;
                case '\\':
                    *at++ = '\\';
                    break;
                case '\b':
                    *at++ = 'b';
                    break;
                case '\f':
                    *at++ = 'f';
                    break;
                case '\n':
                    *at++ = 'n';
                    break;
                case '\r':
                    *at++ = 'r';
                    break;
                case '\t':
                    *at++ = 't';
                    break;
                default:
                    at = writeUnicodeEscape(at - 1, unit);
                    break;
            }
        } else if (unit < 0x800) {
            *at++ = char(0xc0 | (unit >> 6));
            *at++ = char(0x80 | (unit & 0x3f));
        } else if (unit < 0xd800 || unit > 0xdfff) {
            *at++ = char(0xe0 | (unit >> 12));
            *at++ = char(0x80 | ((unit >> 6) & 0x3f));
            *at++ = char(0x80 | (unit & 0x3f));
        } else if (unit <= 0xdbff && i + 1 < size && text[i + 1] >= 0xdc00 &&
                   text[i + 1] <= 0xdfff) {
            // For example, 0xD83D followed by 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
            // written as four bytes.
            const unsigned point = 0x10000 + ((unit - 0xd800) << 10) + (text[i + 1] - 0xdc00);
            ++i;
            *at++ = char(0xf0 | (point >> 18));
            *at++ = char(0x80 | ((point >> 12) & 0x3f));
            *at++ = char(0x80 | ((point >> 6) & 0x3f));
            *at++ = char(0x80 | (point & 0x3f));
        } else {
            // A surrogate without its partner has no UTF-8 form; JSON keeps it
            // as an escape.
            at = writeUnicodeEscape(at, unit);
        }
    }
    return at;
}

char* QtJsonText::writeInt(char* at, int value) {
    char digits[kMaxIntSize];
    // Negating in unsigned keeps -2147483648 from overflowing; its ten digits plus the sign fill
    // kMaxIntSize.
    unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
    int count = 0;
    // Digits come out lowest first and are written back in reverse; the do-while gives 0 its one
    // digit.
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        *at++ = '-';
    }
    while (count > 0) {
        *at++ = digits[--count];
    }
    return at;
}
