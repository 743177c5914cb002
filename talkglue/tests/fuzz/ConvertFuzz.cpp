// Fuzzes the text converters with any bytes as UTF-8: no read or write past a
// buffer, and a whole-string round trip that succeeds gives the input back.
#include "sdk/Convert.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string utf8(reinterpret_cast<const char*>(data), size);

    const std::wstring utf16 = nim::Utf8ToUtf16(utf8);
    if (!utf16.empty()) {
        const std::string back = nim::Utf16ToUtf8(utf16);
        if (!back.empty() && back != utf8) {
            std::abort();
        }
    }

    // The cursor forms with a target too small for the whole text: each call
    // stops inside its buffers and the cursors never pass the ends.
    for (const auto flags : {nim::strictConversion, nim::lenientConversion}) {
        std::vector<nim::Utf32> utf32(size / 2 + 1);
        const nim::Utf8* source = data;
        nim::Utf32* target = utf32.data();
        nim::ConvertUtf8ToUtf32(&source, data + size, &target, utf32.data() + utf32.size(), flags);
        if (source > data + size || target > utf32.data() + utf32.size()) {
            std::abort();
        }
        std::vector<nim::Utf8> again(size + 1);
        const nim::Utf32* from = utf32.data();
        nim::Utf8* to = again.data();
        nim::ConvertUtf32ToUtf8(&from, target, &to, again.data() + again.size(), flags);
        if (from > target || to > again.data() + again.size()) {
            std::abort();
        }
    }
    if (size > 0) {
        nim::IsLegalUtf8Sequence(data, data + size);
    }
    return 0;
}
