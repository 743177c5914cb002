#include "sdk/Convert.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define NIM_WIDEN_AVX2 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nim {

namespace {

const Utf32 kReplacementChar = 0xFFFD;
const Utf32 kMaxBmp = 0xFFFF;
const Utf32 kMaxUtf16 = 0x10FFFF;
const Utf32 kMaxLegalUtf32 = 0x10FFFF;
const Utf32 kSurHighStart = 0xD800;
const Utf32 kSurHighEnd = 0xDBFF;
const Utf32 kSurLowStart = 0xDC00;
const Utf32 kSurLowEnd = 0xDFFF;
const int kHalfShift = 10;
const Utf32 kHalfBase = 0x10000;
const Utf32 kHalfMask = 0x3FF;
const Utf32 kByteMask = 0xBF;
const Utf32 kByteMark = 0x80;

// Number of bytes that follow a lead byte. Leads 0xF8 to 0xFF announce the five-
// and six-byte forms of the old definition; they never pass IsLegalUtf8.
const unsigned char kTrailingBytesForUtf8[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

// Removes the lead and continuation marker bits that accumulate while a sequence
// is shifted together, indexed by the number of trailing bytes.
const Utf32 kOffsetsFromUtf8[6] = {0x00000000UL, 0x00003080UL, 0x000E2080UL,
                                   0x03C82080UL, 0xFA082080UL, 0x82082080UL};

// Marker of the first byte, indexed by the length of the sequence.
const Utf8 kFirstByteMark[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

// A wchar_t carries one UTF-16 unit; only its low 16 bits count.
inline Utf32 UnitOf(Utf16 unit) {
    return static_cast<Utf32>(unit) & 0xFFFFu;
}

inline bool IsSurrogate(Utf32 ch) {
    return ch >= kSurHighStart && ch <= kSurLowEnd;
}

// Reads one code point from UTF-16, pairing surrogates. Returns false with
// `result` set when the conversion has to stop; the cursor is then unchanged.
inline bool ReadUtf16(const Utf16*& source, const Utf16* sourceEnd, ConversionFlags flags,
                      Utf32& ch, ConversionResult& result) {
    const Utf16* start = source;
    ch = UnitOf(*source++);
    if (ch >= kSurHighStart && ch <= kSurHighEnd) {
        if (source >= sourceEnd) {
            source = start;
            result = sourceExhausted;
            return false;
        }
        const Utf32 ch2 = UnitOf(*source);
        if (ch2 >= kSurLowStart && ch2 <= kSurLowEnd) {
            ch = ((ch - kSurHighStart) << kHalfShift) + (ch2 - kSurLowStart) + kHalfBase;
            ++source;
        } else if (flags == strictConversion) {
            source = start;
            result = sourceIllegal;
            return false;
        }
    } else if (flags == strictConversion && ch >= kSurLowStart && ch <= kSurLowEnd) {
        source = start;
        result = sourceIllegal;
        return false;
    }
    return true;
}

// Writes `ch` as `bytesToWrite` bytes ending at `target + bytesToWrite`.
inline void WriteUtf8(Utf32 ch, int bytesToWrite, Utf8* target) {
    Utf8* p = target + bytesToWrite;
    switch (bytesToWrite) {
        case 4:
            *--p = static_cast<Utf8>((ch | kByteMark) & kByteMask);
            ch >>= 6;
            [[fallthrough]];
        case 3:
            *--p = static_cast<Utf8>((ch | kByteMark) & kByteMask);
            ch >>= 6;
            [[fallthrough]];
        case 2:
            *--p = static_cast<Utf8>((ch | kByteMark) & kByteMask);
            ch >>= 6;
            [[fallthrough]];
        case 1:
            *--p = static_cast<Utf8>(ch | kFirstByteMark[bytesToWrite]);
    }
}

// Accumulates a sequence already checked by IsLegalUtf8 and advances past it.
inline Utf32 ReadUtf8(const Utf8*& source, int extraBytesToRead) {
    Utf32 ch = 0;
    switch (extraBytesToRead) {
        case 5:
            ch += *source++;
            ch <<= 6;
            [[fallthrough]];
        case 4:
            ch += *source++;
            ch <<= 6;
            [[fallthrough]];
        case 3:
            ch += *source++;
            ch <<= 6;
            [[fallthrough]];
        case 2:
            ch += *source++;
            ch <<= 6;
            [[fallthrough]];
        case 1:
            ch += *source++;
            ch <<= 6;
            [[fallthrough]];
        case 0:
            ch += *source++;
    }
    return ch - kOffsetsFromUtf8[extraBytesToRead];
}

// The legality check, kept inside this file so the converters can inline it.
inline bool CheckUtf8(const Utf8* source, int length) {
    if (length < 1 || length > 4) {
        return false;
    }
    const Utf8* srcptr = source + length;
    Utf8 a;
    switch (length) {
        case 4:
            a = *--srcptr;
            if (a < 0x80 || a > 0xBF) {
                return false;
            }
            [[fallthrough]];
        case 3:
            a = *--srcptr;
            if (a < 0x80 || a > 0xBF) {
                return false;
            }
            [[fallthrough]];
        case 2:
            a = *--srcptr;
            if (a > 0xBF) {
                return false;
            }
            switch (*source) {
                case 0xE0:  // overlong three-byte forms
                    if (a < 0xA0) {
                        return false;
                    }
                    break;
                case 0xED:  // encoded surrogates; below 0x80 is no continuation byte at all
                    if (a < 0x80 || a > 0x9F) {
                        return false;
                    }
                    break;
                case 0xF0:  // overlong four-byte forms
                    if (a < 0x90) {
                        return false;
                    }
                    break;
                case 0xF4:  // beyond U+10FFFF, or no continuation byte
                    if (a < 0x80 || a > 0x8F) {
                        return false;
                    }
                    break;
                default:
                    if (a < 0x80) {
                        return false;
                    }
            }
            [[fallthrough]];
        case 1:
            // Continuation bytes and the overlong two-byte leads 0xC0, 0xC1.
            if (*source >= 0x80 && *source < 0xC2) {
                return false;
            }
    }
    return *source <= 0xF4;
}

inline bool IsContinuation(Utf8 byte) {
    return (byte & 0xC0) == 0x80;
}

#if defined(NIM_WIDEN_AVX2)
// Widens 32 bytes at a time while none has its top bit set; the processors
// that have these instructions write a unit of any width in half the stores.
__attribute__((target("avx2"))) Utf16* WidenAsciiAvx2(const Utf8*& cursor, const Utf8* stop,
                                                      Utf16* target) {
    // A local cursor: a store through `target` could otherwise change it, and
    // it would be read again from memory after every store.
    const Utf8* source = cursor;
    while (stop - source >= 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source));
        if (_mm256_movemask_epi8(bytes) != 0) {
            break;
        }
        const __m128i low = _mm256_castsi256_si128(bytes);
        const __m128i high = _mm256_extracti128_si256(bytes, 1);
        __m256i* out = reinterpret_cast<__m256i*>(target);
        if (sizeof(Utf16) == 2) {
            _mm256_storeu_si256(out, _mm256_cvtepu8_epi16(low));
            _mm256_storeu_si256(out + 1, _mm256_cvtepu8_epi16(high));
        } else {
            _mm256_storeu_si256(out, _mm256_cvtepu8_epi32(low));
            _mm256_storeu_si256(out + 1, _mm256_cvtepu8_epi32(_mm_srli_si128(low, 8)));
            _mm256_storeu_si256(out + 2, _mm256_cvtepu8_epi32(high));
            _mm256_storeu_si256(out + 3, _mm256_cvtepu8_epi32(_mm_srli_si128(high, 8)));
        }
        source += 32;
        target += 32;
    }
    cursor = source;
    return target;
}

// The same, 64 bytes at a time, where the processor has 512-bit registers.
__attribute__((target("avx512f,avx512bw"))) Utf16* WidenAsciiAvx512(const Utf8*& cursor,
                                                                    const Utf8* stop,
                                                                    Utf16* target) {
    const Utf8* source = cursor;
    while (stop - source >= 64) {
        const __m512i bytes = _mm512_loadu_si512(source);
        if (_mm512_movepi8_mask(bytes) != 0) {
            break;
        }
        // Sixteen bytes loaded for each widening (GCC's 512-bit widening and
        // extracting forms leave their unused input undefined and warn).
        const __mmask16 all16 = 0xFFFF;
        const __mmask32 all32 = 0xFFFFFFFF;
        __m512i* out = reinterpret_cast<__m512i*>(target);
        if (sizeof(Utf16) == 4) {
            for (int i = 0; i < 4; ++i) {
                const __m128i part = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source) + i);
                _mm512_storeu_si512(out + i, _mm512_maskz_cvtepu8_epi32(all16, part));
            }
        } else {
            for (int i = 0; i < 2; ++i) {
                const __m256i part =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source) + i);
                _mm512_storeu_si512(out + i, _mm512_maskz_cvtepu8_epi16(all32, part));
            }
        }
        source += 64;
        target += 64;
    }
    cursor = source;
    return target;
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
const bool kHasAvx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#endif

// Copies the run of ASCII bytes at `source` as UTF-16 units, as far as both the
// source and the target allow; advances `source` and returns the new target.
inline Utf16* CopyAscii(const Utf8*& cursor, const Utf8* sourceEnd, Utf16* target,
                        const Utf16* targetEnd) {
    const Utf8* source = cursor;
    const std::size_t room = static_cast<std::size_t>(targetEnd - target);
    const std::size_t left = static_cast<std::size_t>(sourceEnd - source);
    const Utf8* const stop = source + (left < room ? left : room);
#if defined(NIM_WIDEN_AVX2)
    if (kHasAvx512) {
        target = WidenAsciiAvx512(source, stop, target);
    }
    if (kHasAvx2) {
        target = WidenAsciiAvx2(source, stop, target);
    }
#endif
#if defined(__SSE2__)
    // Sixteen bytes at a time while none has its top bit set, widened in
    // registers to the width of a unit.
    static_assert(sizeof(Utf16) == 2 || sizeof(Utf16) == 4, "a unit is 16 or 32 bits wide");
    const __m128i zero = _mm_setzero_si128();
    while (stop - source >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
        if (_mm_movemask_epi8(bytes) != 0) {
            break;
        }
        const __m128i low = _mm_unpacklo_epi8(bytes, zero);
        const __m128i high = _mm_unpackhi_epi8(bytes, zero);
        __m128i* out = reinterpret_cast<__m128i*>(target);
        if (sizeof(Utf16) == 2) {
            _mm_storeu_si128(out, low);
            _mm_storeu_si128(out + 1, high);
        } else {
            _mm_storeu_si128(out, _mm_unpacklo_epi16(low, zero));
            _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(low, zero));
            _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(high, zero));
            _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(high, zero));
        }
        source += 16;
        target += 16;
    }
#endif
    // Eight bytes at a time while none has its top bit set.
    while (stop - source >= 8) {
        std::uint64_t word;
        std::memcpy(&word, source, sizeof word);
        if (word & 0x8080808080808080ull) {
            break;
        }
        for (int i = 0; i < 8; ++i) {
            target[i] = static_cast<Utf16>(source[i]);
        }
        source += 8;
        target += 8;
    }
    while (source < stop && *source < 0x80) {
        *target++ = static_cast<Utf16>(*source++);
    }
    cursor = source;
    return target;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define NIM_DECODE_SSSE3 1
// Decodes runs of three-byte sequences four at a time (twelve bytes), while
// all four are complete and of the forms that need no more than a check of
// their continuation bytes (leads 0xE1 to 0xEF but 0xED: no overlong form, no
// surrogate); at the first other sequence it stops and leaves it to the
// general path. Reads sixteen bytes for every twelve it takes. Writes whole
// 32-bit units, so only where a unit is 32 bits wide.
__attribute__((target("ssse3"))) Utf16* DecodeThreesSsse3(const Utf8*& cursor,
                                                          const Utf8* sourceEnd, Utf16* target,
                                                          const Utf16* targetEnd) {
    const Utf8* source = cursor;
    // Lane i gathers the bytes of sequence i as lead << 16 | second << 8 | third.
    const __m128i gather = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i shapeMask = _mm_set1_epi32(0x00F0C0C0);
    const __m128i shape = _mm_set1_epi32(0x00E08080);
    const __m128i nibble = _mm_set1_epi32(0x000F0000);
    const __m128i leadE0 = _mm_set1_epi32(0x00000000);
    const __m128i leadED = _mm_set1_epi32(0x000D0000);
    while (sourceEnd - source >= 16 && targetEnd - target >= 4) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
        const __m128i lanes = _mm_shuffle_epi8(bytes, gather);
        const __m128i lead = _mm_and_si128(lanes, nibble);
        const __m128i bad = _mm_or_si128(
            _mm_xor_si128(_mm_cmpeq_epi32(_mm_and_si128(lanes, shapeMask), shape),
                          _mm_set1_epi32(-1)),
            _mm_or_si128(_mm_cmpeq_epi32(lead, leadE0), _mm_cmpeq_epi32(lead, leadED)));
        if (_mm_movemask_epi8(bad) != 0) {
            break;
        }
        const __m128i units = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(_mm_srli_epi32(lanes, 4), _mm_set1_epi32(0xF000)),
                         _mm_and_si128(_mm_srli_epi32(lanes, 2), _mm_set1_epi32(0x0FC0))),
            _mm_and_si128(lanes, _mm_set1_epi32(0x003F)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target), units);
        source += 12;
        target += 4;
    }
    cursor = source;
    return target;
}

const bool kHasSsse3 = sizeof(Utf16) == 4 && __builtin_cpu_supports("ssse3");
#endif

// Sets the length of `text` to `length` without writing its units: the ones
// not there before are left for the caller to write, once. The standard
// string has no such call before C++23; GNU's library has it inside
// (`_M_set_length`, which keeps the capacity and ends the text), reached here
// through an explicit instantiation, which may name a private member. Other
// libraries fill the new units.
#if defined(__GLIBCXX__) && _GLIBCXX_USE_CXX11_ABI
struct SetLength {
    using Type = void (std::wstring::*)(std::wstring::size_type);
    friend Type setLength(SetLength);
};

template <class Tag, typename Tag::Type member>
struct Reach {
    friend typename Tag::Type setLength(Tag) { return member; }
};

template struct Reach<SetLength, &std::wstring::_M_set_length>;

void UninitializedResize(std::wstring& text, std::size_t length) {
    if (length > text.size()) {
        text.reserve(length);
    }
    (text.*setLength(SetLength()))(length);
}
#else
void UninitializedResize(std::wstring& text, std::size_t length) {
    text.resize(length);
}
#endif

}  // namespace

ConversionResult ConvertUtf16ToUtf32(const Utf16** sourceStart, const Utf16* sourceEnd,
                                     Utf32** targetStart, Utf32* targetEnd, ConversionFlags flags) {
    ConversionResult result = conversionOK;
    const Utf16* source = *sourceStart;
    Utf32* target = *targetStart;
    while (source < sourceEnd) {
        const Utf16* oldSource = source;
        Utf32 ch;
        if (!ReadUtf16(source, sourceEnd, flags, ch, result)) {
            break;
        }
        if (target >= targetEnd) {
            source = oldSource;
            result = targetExhausted;
            break;
        }
        *target++ = ch;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult ConvertUtf16ToUtf8(const Utf16** sourceStart, const Utf16* sourceEnd,
                                    Utf8** targetStart, Utf8* targetEnd, ConversionFlags flags) {
    ConversionResult result = conversionOK;
    const Utf16* source = *sourceStart;
    Utf8* target = *targetStart;
    while (source < sourceEnd) {
        const Utf16* oldSource = source;
        Utf32 ch;
        if (!ReadUtf16(source, sourceEnd, flags, ch, result)) {
            break;
        }
        int bytesToWrite;
        if (ch < 0x80) {
            bytesToWrite = 1;
        } else if (ch < 0x800) {
            bytesToWrite = 2;
        } else if (ch < 0x10000) {
            bytesToWrite = 3;
        } else {
            bytesToWrite = 4;
        }
        if (targetEnd - target < bytesToWrite) {
            source = oldSource;
            result = targetExhausted;
            break;
        }
        WriteUtf8(ch, bytesToWrite, target);
        target += bytesToWrite;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult ConvertUtf32ToUtf16(const Utf32** sourceStart, const Utf32* sourceEnd,
                                     Utf16** targetStart, Utf16* targetEnd, ConversionFlags flags) {
    ConversionResult result = conversionOK;
    const Utf32* source = *sourceStart;
    Utf16* target = *targetStart;
    while (source < sourceEnd) {
        if (target >= targetEnd) {
            result = targetExhausted;
            break;
        }
        Utf32 ch = *source++;
        if (ch <= kMaxBmp) {
            if (IsSurrogate(ch)) {
                if (flags == strictConversion) {
                    --source;
                    result = sourceIllegal;
                    break;
                }
                *target++ = static_cast<Utf16>(kReplacementChar);
            } else {
                *target++ = static_cast<Utf16>(ch);
            }
        } else if (ch > kMaxLegalUtf32) {
            // Strict notes the fault and skips the code point; lenient replaces it.
            if (flags == strictConversion) {
                result = sourceIllegal;
            } else {
                *target++ = static_cast<Utf16>(kReplacementChar);
            }
        } else {
            if (targetEnd - target < 2) {
                --source;
                result = targetExhausted;
                break;
            }
            ch -= kHalfBase;
            *target++ = static_cast<Utf16>((ch >> kHalfShift) + kSurHighStart);
            *target++ = static_cast<Utf16>((ch & kHalfMask) + kSurLowStart);
        }
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult ConvertUtf32ToUtf8(const Utf32** sourceStart, const Utf32* sourceEnd,
                                    Utf8** targetStart, Utf8* targetEnd, ConversionFlags flags) {
    ConversionResult result = conversionOK;
    const Utf32* source = *sourceStart;
    Utf8* target = *targetStart;
    while (source < sourceEnd) {
        Utf32 ch = *source++;
        if (flags == strictConversion && IsSurrogate(ch)) {
            --source;
            result = sourceIllegal;
            break;
        }
        int bytesToWrite;
        if (ch < 0x80) {
            bytesToWrite = 1;
        } else if (ch < 0x800) {
            bytesToWrite = 2;
        } else if (ch < 0x10000) {
            bytesToWrite = 3;
        } else if (ch <= kMaxLegalUtf32) {
            bytesToWrite = 4;
        } else {
            bytesToWrite = 3;
            ch = kReplacementChar;
            result = sourceIllegal;
        }
        if (targetEnd - target < bytesToWrite) {
            --source;
            result = targetExhausted;
            break;
        }
        WriteUtf8(ch, bytesToWrite, target);
        target += bytesToWrite;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

bool IsLegalUtf8(const Utf8* source, int length) {
    return CheckUtf8(source, length);
}

bool IsLegalUtf8Sequence(const Utf8* source, const Utf8* sourceEnd) {
    if (source >= sourceEnd) {
        return false;
    }
    const int length = kTrailingBytesForUtf8[*source] + 1;
    if (sourceEnd - source < length) {
        return false;
    }
    return CheckUtf8(source, length);
}

ConversionResult ConvertUtf8ToUtf16(const Utf8** sourceStart, const Utf8* sourceEnd,
                                    Utf16** targetStart, Utf16* targetEnd, ConversionFlags flags) {
    ConversionResult result = conversionOK;
    const Utf8* source = *sourceStart;
    Utf16* target = *targetStart;
    while (source < sourceEnd) {
        // Fast paths for the common sequences that are complete, legal and fit;
        // they give what the general path below would. Everything else, and
        // every stop, goes through the general path.
        const Utf8 first = *source;
        if (first < 0x80) {
            if (target < targetEnd) {
                target = CopyAscii(source, sourceEnd, target, targetEnd);
                continue;
            }
        } else if (first >= 0xE1 && first != 0xED && first <= 0xEF) {
            // Three bytes with no overlong or surrogate form: a continuation check suffices.
#if defined(NIM_DECODE_SSSE3)
            if (kHasSsse3) {
                Utf16* const before = target;
                target = DecodeThreesSsse3(source, sourceEnd, target, targetEnd);
                if (target != before) {
                    continue;
                }
            }
#endif
            if (sourceEnd - source >= 3 && target < targetEnd && IsContinuation(source[1]) &&
                IsContinuation(source[2])) {
                *target++ = static_cast<Utf16>(((first & 0x0Fu) << 12) |
                                               ((source[1] & 0x3Fu) << 6) | (source[2] & 0x3Fu));
                source += 3;
                continue;
            }
        } else if (first >= 0xC2 && first <= 0xDF) {
            if (sourceEnd - source >= 2 && target < targetEnd && IsContinuation(source[1])) {
                *target++ = static_cast<Utf16>(((first & 0x1Fu) << 6) | (source[1] & 0x3Fu));
                source += 2;
                continue;
            }
        }

        const int extraBytesToRead = kTrailingBytesForUtf8[first];
        if (extraBytesToRead >= sourceEnd - source) {
            result = sourceExhausted;
            break;
        }
        if (!CheckUtf8(source, extraBytesToRead + 1)) {
            result = sourceIllegal;
            break;
        }
        const Utf8* lead = source;
        Utf32 ch = ReadUtf8(source, extraBytesToRead);
        if (target >= targetEnd) {
            source = lead;
            result = targetExhausted;
            break;
        }
        if (ch <= kMaxBmp) {
            if (IsSurrogate(ch)) {
                if (flags == strictConversion) {
                    source = lead;
                    result = sourceIllegal;
                    break;
                }
                *target++ = static_cast<Utf16>(kReplacementChar);
            } else {
                *target++ = static_cast<Utf16>(ch);
            }
        } else if (ch > kMaxUtf16) {
            if (flags == strictConversion) {
                source = lead;
                result = sourceIllegal;
                break;
            }
            *target++ = static_cast<Utf16>(kReplacementChar);
        } else {
            if (targetEnd - target < 2) {
                source = lead;
                result = targetExhausted;
                break;
            }
            ch -= kHalfBase;
            *target++ = static_cast<Utf16>((ch >> kHalfShift) + kSurHighStart);
            *target++ = static_cast<Utf16>((ch & kHalfMask) + kSurLowStart);
        }
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

ConversionResult ConvertUtf8ToUtf32(const Utf8** sourceStart, const Utf8* sourceEnd,
                                    Utf32** targetStart, Utf32* targetEnd, ConversionFlags flags) {
    ConversionResult result = conversionOK;
    const Utf8* source = *sourceStart;
    Utf32* target = *targetStart;
    while (source < sourceEnd) {
        const int extraBytesToRead = kTrailingBytesForUtf8[*source];
        if (extraBytesToRead >= sourceEnd - source) {
            result = sourceExhausted;
            break;
        }
        if (!CheckUtf8(source, extraBytesToRead + 1)) {
            result = sourceIllegal;
            break;
        }
        const Utf8* lead = source;
        const Utf32 ch = ReadUtf8(source, extraBytesToRead);
        if (target >= targetEnd) {
            source = lead;
            result = targetExhausted;
            break;
        }
        if (ch <= kMaxLegalUtf32) {
            if (IsSurrogate(ch)) {
                if (flags == strictConversion) {
                    source = lead;
                    result = sourceIllegal;
                    break;
                }
                *target++ = kReplacementChar;
            } else {
                *target++ = ch;
            }
        } else {
            // Noted, replaced, and the conversion goes on.
            result = sourceIllegal;
            *target++ = kReplacementChar;
        }
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

std::string SafeString(const char* text) {
    return text ? std::string(text) : std::string();
}

std::string Utf16ToUtf8(const std::wstring& utf16) {
    std::string result;
    if (utf16.empty()) {
        return result;
    }
    Utf8 buffer[8192];
    const Utf16* source = utf16.data();
    const Utf16* const sourceEnd = source + utf16.size();
    while (source < sourceEnd) {
        Utf8* target = buffer;
        const ConversionResult code = ConvertUtf16ToUtf8(&source, sourceEnd, &target,
                                                         buffer + sizeof buffer, lenientConversion);
        result.append(reinterpret_cast<const char*>(buffer), target - buffer);
        if (code == sourceExhausted || code == sourceIllegal) {
            result.clear();
            break;
        }
    }
    return result;
}

std::wstring Utf8ToUtf16(const std::string& utf8) {
    std::wstring result;
    if (utf8.empty()) {
        return result;
    }
    // Every byte gives at most one unit: the result is laid out once, at its
    // largest, and each unit is written straight into it, once. The buffers
    // of 4096 units are stretches of the result itself.
    UninitializedResize(result, utf8.size());
    const Utf8* source = reinterpret_cast<const Utf8*>(utf8.data());
    const Utf8* const sourceEnd = source + utf8.size();
    const std::size_t chunk = 4096;
    Utf16* const begin = &result[0];
    Utf16* const end = begin + result.size();
    Utf16* target = begin;
    while (source < sourceEnd) {
        Utf16* const buffer = target;
        const std::size_t room = static_cast<std::size_t>(end - buffer);
        const ConversionResult code = ConvertUtf8ToUtf16(
            &source, sourceEnd, &target, buffer + (room < chunk ? room : chunk), lenientConversion);
        if (code == sourceExhausted || code == sourceIllegal) {
            result.clear();
            return result;
        }
    }
    UninitializedResize(result, static_cast<std::size_t>(target - begin));
    return result;
}

}  // namespace nim
