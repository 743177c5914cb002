/*
 * Converts whole strings between UTF-8 and wide UTF-16 text in fixed-size chunks. Each chunk is
 * appended to out, and out is emptied again if the input turns out to be bad.
 */
#include "chatroom/ChatRoomConvert.h"

#include "sdk/Convert.h"

namespace nim_chatroom {

void Utf8ToWide(const char* text, std::size_t length, std::wstring& out) {
    out.clear();
    if (!text || length == 0) {
        return;
    }
    const auto* source = reinterpret_cast<const nim::Utf8*>(text);
    const nim::Utf8* const sourceEnd = source + length;
    nim::Utf16 buffer[4096];
    // Each pass converts as much as fits in the buffer and advances source. A full buffer is not
    // an error, so the next pass resumes where source stopped.
    while (source < sourceEnd) {
        nim::Utf16* target = buffer;
        const nim::ConversionResult result = nim::ConvertUtf8ToUtf16(
            &source, sourceEnd, &target, buffer + 4096, nim::lenientConversion);
        out.append(buffer, target);
        // A truncated or illegal sequence drops everything converted so far, so the result is
        // empty rather than partial.
        if (result == nim::sourceExhausted || result == nim::sourceIllegal) {
            out.clear();
            return;
        }
    }
}

void WideToUtf8(const wchar_t* text, std::size_t length, std::string& out) {
    out.clear();
    if (!text || length == 0) {
        return;
    }
    // The wide text is read directly as UTF-16 units, one per wchar_t.
    const nim::Utf16* source = text;
    const nim::Utf16* const sourceEnd = source + length;
    nim::Utf8 buffer[8192];
    while (source < sourceEnd) {
        nim::Utf8* target = buffer;
        const nim::ConversionResult result = nim::ConvertUtf16ToUtf8(
            &source, sourceEnd, &target, buffer + 8192, nim::lenientConversion);
        // target - buffer is the number of bytes this pass wrote.
        out.append(reinterpret_cast<const char*>(buffer), target - buffer);
        if (result == nim::sourceExhausted || result == nim::sourceIllegal) {
            out.clear();
            return;
        }
    }
}

}  // namespace nim_chatroom
