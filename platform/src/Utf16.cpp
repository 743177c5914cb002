/*
 * Converts NUL-terminated UTF-16 text to UTF-8 through one encoder that hands each byte to a
 * callback. The string overload appends every byte. The buffer overload copies bytes while they
 * fit and always leaves room for the terminator. Both share the same surrogate handling.
 */
#include "Utf16.h"

namespace platform {

namespace {

// Hands each UTF-8 byte of text to put, in order.
template <typename Put>
void forEachUtf8Byte(LPCWSTR text, Put put) {
    for (const wchar_t* p = text; *p; ++p) {
        // Only the low 16 bits are kept, so each wchar_t is read as one UTF-16 unit whatever the
        // width of wchar_t.
        std::uint32_t cp = static_cast<std::uint32_t>(*p) & 0xFFFFu;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // Reading p[1] stays within the text: at worst it is the terminating 0, which fails
            // the low-surrogate range test and yields U+FFFD.
            const std::uint32_t low = static_cast<std::uint32_t>(p[1]) & 0xFFFFu;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Example: D83D DE00 gives (0x3D << 10) + 0x200 + 0x10000 = 0x1F600, and ++p then
                // skips the low unit already used.
                cp = ((cp - 0xD800) << 10) + (low - 0xDC00) + 0x10000;
                ++p;
            } else {
                cp = 0xFFFD;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            put(static_cast<char>(cp));
        } else if (cp < 0x800) {
            put(static_cast<char>(0xC0 | (cp >> 6)));
            put(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            put(static_cast<char>(0xE0 | (cp >> 12)));
            put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            put(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            put(static_cast<char>(0xF0 | (cp >> 18)));
            put(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            put(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
}

}  // namespace

std::string utf16ToUtf8(LPCWSTR text) {
    std::string out;
    forEachUtf8Byte(text, [&out](char c) { out += c; });
    return out;
}

bool utf16ToUtf8(LPCWSTR text, char* out, std::size_t size) {
    if (size == 0) {
        return false;
    }
    std::size_t used = 0;
    bool fits = true;
    forEachUtf8Byte(text, [&](char c) {
        // The used + 1 < size test keeps the last byte for the NUL; once a byte is refused, every
        // later one is refused too, so out holds a prefix.
        if (used + 1 < size) {
            out[used++] = c;
        } else {
            fits = false;
        }
    });
    // used never exceeds size - 1, so this write is always inside out.
    out[used] = '\0';
    return fits;
}

}  // namespace platform
