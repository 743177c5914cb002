#pragma once

#include <cstdint>
#include <string>

// Code-unit converters between UTF-8, UTF-16 and UTF-32, after the Unicode
// consortium's reference routines: each takes a source cursor and end, a target
// cursor and end, and a mode, and leaves both cursors just past what it
// converted. UTF-16 units travel in wchar_t (16 significant bits) so that the
// whole-string converters can fill a std::wstring as on Windows.
namespace nim {

using Utf8 = unsigned char;
using Utf16 = wchar_t;
using Utf32 = std::uint32_t;

enum ConversionResult {
    conversionOK = 0,     // conversion done
    sourceExhausted = 1,  // the source ends inside a sequence
    targetExhausted = 2,  // no room in the target; the source cursor is on the first unit left
    sourceIllegal = 3,    // an illegal sequence in the source
};

enum ConversionFlags { strictConversion = 0, lenientConversion = 1 };

ConversionResult ConvertUtf16ToUtf32(const Utf16** sourceStart, const Utf16* sourceEnd,
                                     Utf32** targetStart, Utf32* targetEnd, ConversionFlags flags);
ConversionResult ConvertUtf16ToUtf8(const Utf16** sourceStart, const Utf16* sourceEnd,
                                    Utf8** targetStart, Utf8* targetEnd, ConversionFlags flags);
ConversionResult ConvertUtf32ToUtf16(const Utf32** sourceStart, const Utf32* sourceEnd,
                                     Utf16** targetStart, Utf16* targetEnd, ConversionFlags flags);
ConversionResult ConvertUtf32ToUtf8(const Utf32** sourceStart, const Utf32* sourceEnd,
                                    Utf8** targetStart, Utf8* targetEnd, ConversionFlags flags);
ConversionResult ConvertUtf8ToUtf16(const Utf8** sourceStart, const Utf8* sourceEnd,
                                    Utf16** targetStart, Utf16* targetEnd, ConversionFlags flags);
ConversionResult ConvertUtf8ToUtf32(const Utf8** sourceStart, const Utf8* sourceEnd,
                                    Utf32** targetStart, Utf32* targetEnd, ConversionFlags flags);

bool IsLegalUtf8(const Utf8* source, int length);
bool IsLegalUtf8Sequence(const Utf8* source, const Utf8* sourceEnd);

// Whole-string conversions through an 8192-byte buffer, lenient; an illegal or
// truncated sequence anywhere gives an empty result, never a partial text.
std::string Utf16ToUtf8(const std::wstring& utf16);
std::wstring Utf8ToUtf16(const std::string& utf8);

// A copy of a C text; "" for a null pointer.
std::string SafeString(const char* text);

}  // namespace nim
