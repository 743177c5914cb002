// The UTF-8 to UTF-16 converter against the converter it replaced, kept here
// as it was (the reference routine's general path, one sequence at a time, and
// the whole-string conversion that filled its result ahead of the writes):
// seeded random texts of every kind of sequence, legal, illegal and cut, in
// runs long and short, through targets of many sizes. The seed is printed;
// CORVALA_CONVERT_SEED replays one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "sdk/Convert.h"

namespace {

using nim::ConversionFlags;
using nim::ConversionResult;
using nim::Utf16;
using nim::Utf32;
using nim::Utf8;

namespace before {

// Indexed by a sequence's first byte; the value is extra, the number of further bytes the
// converter reads, and legal() checks extra + 1 bytes.
const unsigned char kTrailing[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
// Indexed by extra and subtracted from the accumulated value once the bytes are read.
const Utf32 kOffsets[6] = {0x00000000UL, 0x00003080UL, 0x000E2080UL,
                           0x03C82080UL, 0xFA082080UL, 0x82082080UL};

// Checks one sequence of length bytes from its last byte back to its first; each case falls
// through, so a four-byte sequence checks all four. The range allowed for the byte after the first
// depends on the first: first byte 0xE0 followed by 0x9F fails, since 0x9F < 0xA0. Lengths outside
// 1 to 4 fail at once.
bool legal(const Utf8* source, int length) {
    if (length < 1 || length > 4) {
        return false;
    }
    const Utf8* p = source + length;
    Utf8 a;
    switch (length) {
        case 4:
            if ((a = *--p) < 0x80 || a > 0xBF) {
                return false;
            }
            [[fallthrough]];
        case 3:
            if ((a = *--p) < 0x80 || a > 0xBF) {
                return false;
            }
            [[fallthrough]];
        case 2:
            // This upper bound holds for every first byte; the lower bound comes from the switch
            // below.
            if ((a = *--p) > 0xBF) {
                return false;
            }
            switch (*source) {
                case 0xE0:
                    if (a < 0xA0) {
                        return false;
                    }
                    break;
                case 0xED:
                    if (a < 0x80 || a > 0x9F) {
                        return false;
                    }
                    break;
                case 0xF0:
                    if (a < 0x90) {
                        return false;
                    }
                    break;
                case 0xF4:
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
            // Reached for every length: a first byte from 0x80 to 0xC1 is refused.
            if (*source >= 0x80 && *source < 0xC2) {
                return false;
            }
    }
    return *source <= 0xF4;
}

// Converts one sequence at a time and stops at the first it cannot finish, leaving both cursors at
// the start of that sequence, so a caller can continue with more room or report the error.
ConversionResult ConvertUtf8ToUtf16(const Utf8** sourceStart, const Utf8* sourceEnd,
                                    Utf16** targetStart, Utf16* targetEnd, ConversionFlags flags) {
    ConversionResult result = nim::conversionOK;
    const Utf8* source = *sourceStart;
    Utf16* target = *targetStart;
    while (source < sourceEnd) {
        const int extra = kTrailing[*source];
        // extra further bytes need extra + 1 in all: with 2 extra and only 2 bytes left, 2 >= 2
        // and the text counts as cut.
        if (extra >= sourceEnd - source) {
            result = nim::sourceExhausted;
            break;
        }
        if (!legal(source, extra + 1)) {
            result = nim::sourceIllegal;
            break;
        }
        const Utf8* lead = source;
        Utf32 ch = 0;
        // Each byte shifts the value six places; subtracting kOffsets[extra] then gives the code
        // point compared below.
        for (int i = 0; i <= extra; ++i) {
            ch = (ch << 6) + *source++;
        }
        ch -= kOffsets[extra];
        // Room is checked only after decoding, so source must be rewound to the first byte of the
        // sequence.
        if (target >= targetEnd) {
            source = lead;
            result = nim::targetExhausted;
            break;
        }
        if (ch <= 0xFFFF) {
            // Strict conversion refuses this range; lenient writes one U+FFFD unit in its place.
            if (ch >= 0xD800 && ch <= 0xDFFF) {
                if (flags == nim::strictConversion) {
                    source = lead;
                    result = nim::sourceIllegal;
                    break;
                }
                *target++ = static_cast<Utf16>(0xFFFD);
            } else {
                *target++ = static_cast<Utf16>(ch);
            }
        } else if (ch > 0x10FFFF) {
            if (flags == nim::strictConversion) {
                source = lead;
                result = nim::sourceIllegal;
                break;
            }
            *target++ = static_cast<Utf16>(0xFFFD);
        } else {
            // A pair needs two units; with one unit left nothing is written, so a pair is never
            // split.
            if (targetEnd - target < 2) {
                source = lead;
                result = nim::targetExhausted;
                break;
            }
            // Example: U+1F600 gives 0xF600 here, so the units are 0xD83D and 0xDE00.
            ch -= 0x10000;
            *target++ = static_cast<Utf16>((ch >> 10) + 0xD800);
            *target++ = static_cast<Utf16>((ch & 0x3FF) + 0xDC00);
        }
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

// Converts in chunks of 4096 units, growing the result and trimming it to what was written;
// targetExhausted just moves on to the next chunk, while a cut or illegal sequence empties the
// whole result. Empty input returns at once.
std::wstring Utf8ToUtf16(const std::string& utf8) {
    std::wstring result;
    if (utf8.empty()) {
        return result;
    }
    // Each input sequence yields at most as many units as it has bytes, so this reservation covers
    // the final size.
    result.reserve(utf8.size());
    const Utf8* source = reinterpret_cast<const Utf8*>(utf8.data());
    const Utf8* const sourceEnd = source + utf8.size();
    const std::size_t chunk = 4096;
    while (source < sourceEnd) {
        const std::size_t kept = result.size();
        result.resize(kept + chunk);
        Utf16* const buffer = &result[kept];
        Utf16* target = buffer;
        const ConversionResult code = before::ConvertUtf8ToUtf16(
            &source, sourceEnd, &target, buffer + chunk, nim::lenientConversion);
        // Drops the unused tail of the chunk, so no filler units remain between chunks.
        result.resize(kept + static_cast<std::size_t>(target - buffer));
        if (code == nim::sourceExhausted || code == nim::sourceIllegal) {
            result.clear();
            break;
        }
    }
    return result;
}

}  // namespace before

// Pieces of text, legal and not, drawn at random into runs.
class TextMaker {
public:
    // A fixed seed yields the same sequence of texts, which is what lets the printed seed replay a
    // run.
    explicit TextMaker(std::uint64_t seed) : random(seed) {}

    std::string text(std::size_t pieces) {
        std::string s;
        for (std::size_t i = 0; i < pieces; ++i) {
            piece(s);
        }
        return s;
    }

private:
    // Twelve weighted outcomes: ASCII runs 2 in 12, three-byte runs 3 in 12, the stray byte after
    // a run 2 in 12, and each of the rest 1 in 12.
    void piece(std::string& s) {
        switch (pick(12)) {
            case 0:
            case 1: {  // a run of ASCII, NUL and DEL included
                for (std::size_t n = pick(80); n > 0; --n) {
                    s += static_cast<char>(pick(128));
                }
                break;
            }
            case 2:
            case 3:
            case 4: {  // a run of three-byte characters, every lead from E0 to EF
                for (std::size_t n = pick(40); n > 0; --n) {
                    // One draw in four comes from 0x800 to 0xFFFF, which includes 0xD800 to
                    // 0xDFFF; append writes those as first byte 0xED with a second byte above
                    // 0x9F, which legal() refuses. The rest come from 0x4E00 to 0x9DFF.
                    append(s, pick(4) == 0 ? 0x800 + pick(0xF800) : 0x4E00 + pick(0x5200));
                }
                break;
            }
            case 5:  // two bytes
                append(s, 0x80 + pick(0x780));
                break;
            case 6:  // four bytes
                append(s, 0x10000 + pick(0x100000));
                break;
            case 7: {  // any byte at all
                s += static_cast<char>(pick(256));
                break;
            }
            case 8: {  // an illegal or cut sequence
                static const char* const bad[] = {
                    "\xC0\xAF",     "\xC1\xBF",         "\x80",
                    "\xBF",         "\xF5\x80\x80\x80", "\xFF",
                    "\xE0\x80\x80", "\xE0\x9F\xBF",     "\xED\xA0\x80",
                    "\xED\xBF\xBF", "\xF0\x80\x80\x80", "\xF4\x90\x80\x80",
                    "\xE4\xB8",     "\xF0\x9F\x98",     "\xE4",
                    "\xE4\x41\x80", "\xE4\xB8\x41",     "\xF8\x88\x80\x80\x80"};
                s += bad[pick(sizeof bad / sizeof bad[0])];
                break;
            }
            case 9:  // a surrogate encoded in three bytes stays illegal; U+FFFF is legal
                append(s, pick(2) ? 0xFFFF : 0xD7FF);
                break;
            default: {  // a continuation byte or lead inside a three-byte run
                for (std::size_t n = pick(8); n > 0; --n) {
                    append(s, 0x4E00 + pick(0x5200));
                }
                // One byte from 0x80 to 0xFF right after the run, a continuation or first byte out
                // of place.
                s += static_cast<char>(0x80 + pick(0x80));
                break;
            }
        }
    }

    // Encodes cp without any check; callers keep it at most 0x10FFFF, the largest draw being
    // 0x10000 + 0xFFFFF.
    void append(std::string& s, std::uint32_t cp) {
        if (cp < 0x80) {
            s += static_cast<char>(cp);
        } else if (cp < 0x800) {
            s += static_cast<char>(0xC0 | (cp >> 6));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += static_cast<char>(0xE0 | (cp >> 12));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (cp >> 18));
            s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // n must be nonzero; every caller passes a positive value.
    std::size_t pick(std::size_t n) { return static_cast<std::size_t>(random() % n); }

    std::mt19937_64 random;
};

std::uint64_t seed() {
    // A decimal seed from the environment replays a run; otherwise a fresh random one is drawn.
    if (const char* fixed = std::getenv("CORVALA_CONVERT_SEED")) {
        return std::strtoull(fixed, nullptr, 10);
    }
    return std::random_device()();
}

TEST(ConvertAgainstBefore, SameResultsCursorsAndUnitsOnEveryInput) {
    const std::uint64_t s = seed();
    std::cout << "CORVALA_CONVERT_SEED=" << s << std::endl;
    TextMaker maker(s);
    // Target sizes: 0 stops before the first unit, small odd sizes put the end in the middle of a
    // surrogate pair, and 4096 equals the whole-string chunk.
    const std::size_t rooms[] = {0, 1, 2, 3, 4, 5, 7, 11, 12, 13, 16, 31, 64, 4096};
    int mismatches = 0;
    // Stops after ten mismatches so a run with many differences does not flood the output.
    for (int round = 0; round < 40000 && mismatches < 10; ++round) {
        // Mostly short texts; now and then one longer than a buffer.
        const std::string text = maker.text(round % 200 == 0 ? 600 : 1 + round % 12);
        SCOPED_TRACE("round " + std::to_string(round));
        if (nim::Utf8ToUtf16(text) != before::Utf8ToUtf16(text)) {
            ++mismatches;
            ADD_FAILURE() << "whole-string conversion differs";
        }
        const auto* bytes = reinterpret_cast<const Utf8*>(text.data());
        const Utf8* end = bytes + text.size();
        for (const ConversionFlags flags : {nim::strictConversion, nim::lenientConversion}) {
            for (const std::size_t room : rooms) {
                // One unit beyond room, both buffers filled alike, so a write past the end or a
                // differing untouched unit shows in the vector comparison.
                std::vector<Utf16> now(room + 1, 0x5A);
                std::vector<Utf16> then(room + 1, 0x5A);
                const Utf8* sNow = bytes;
                const Utf8* sThen = bytes;
                Utf16* tNow = now.data();
                Utf16* tThen = then.data();
                const ConversionResult rNow =
                    nim::ConvertUtf8ToUtf16(&sNow, end, &tNow, now.data() + room, flags);
                const ConversionResult rThen =
                    before::ConvertUtf8ToUtf16(&sThen, end, &tThen, then.data() + room, flags);
                // Result, source cursor, units written and whole buffers must all agree.
                if (rNow != rThen || sNow != sThen || tNow - now.data() != tThen - then.data() ||
                    now != then) {
                    ++mismatches;
                    ADD_FAILURE() << "room " << room << " flags " << flags << ": result " << rNow
                                  << " against " << rThen << ", " << (sNow - bytes) << " against "
                                  << (sThen - bytes) << " bytes read";
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
