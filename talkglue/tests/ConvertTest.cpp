/*
 * Checks the nim UTF converters against hand-built tables, against each other and against Qt's own
 * UTF-8 decoder. RunConverter copies a case's values into buffers of the converter's unit types,
 * puts sentinel cells past the target end and calls the converter. It reports the result code, how
 * far the source cursor moved and what lies before the target cursor. RunTable compares that
 * outcome with each Case's expected one. Exhaustive loops check that ConvertUtf8ToUtf16 matches
 * ConvertUtf8ToUtf32 on short inputs and ASCII runs, and further tests check that Utf8ToUtf16 and
 * Utf16ToUtf8 either convert a whole text or return an empty one.
 */
#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/Convert.h"

namespace {

using nim::ConversionFlags;
using nim::ConversionResult;
using Bytes = std::vector<std::uint8_t>;
using Units = std::vector<std::uint32_t>;  // UTF-16 units or UTF-32 code points, by value

const ConversionFlags kStrict = nim::strictConversion;
const ConversionFlags kLenient = nim::lenientConversion;
// Larger than any expected output in the tables (at most 11 units), so only cases that set a
// smaller capacity can end in targetExhausted.
const std::size_t kRoomy = 64;
const std::uint32_t kSentinel = 0xA5;  // fits every unit type; marks cells past the target end

// What one converter call did: its result code, how many source units the source cursor advanced,
// and the units before the target cursor, widened to 32 bits so every unit type compares alike.
struct Outcome {
    ConversionResult code;
    std::size_t consumed;
    Units written;
};

// Runs one code-unit converter over `source` into a target of `capacity` cells
// and checks that nothing was written past the target end.
template <typename S, typename T, typename Fn>
Outcome RunConverter(Fn convert, const Units& source, std::size_t capacity, ConversionFlags flags) {
    // Each value is cast to the converter's source unit type; the converter reads only these cells
    // and stops at in.data() + in.size().
    std::vector<S> in;
    for (std::uint32_t v : source) {
        in.push_back(static_cast<S>(v));
    }
    // The converter is told the target ends at capacity, but four more sentinel cells follow, so
    // any write up to four cells beyond the end changes a sentinel and fails below.
    std::vector<T> out(capacity + 4, static_cast<T>(kSentinel));
    const S* src = in.data();
    T* dst = out.data();
    // The converter advances both cursors as it goes; whatever they point at on return gives the
    // consumed and written counts below.
    const ConversionResult code =
        convert(&src, in.data() + in.size(), &dst, out.data() + capacity, flags);
    for (std::size_t i = capacity; i < out.size(); ++i) {
        EXPECT_EQ(static_cast<std::uint32_t>(out[i]), kSentinel) << "written past the target end";
    }
    Units written;
    // Only cells before the target cursor count as written, so units the converter left behind a
    // failure are not compared.
    for (T* p = out.data(); p < dst; ++p) {
        written.push_back(static_cast<std::uint32_t>(*p));
    }
    // The consumed count is in source units, for example bytes for a UTF-8 source: in "cut
    // two-byte" the cursor stops after 'a', so it is 1.
    return {code, static_cast<std::size_t>(src - in.data()), written};
}

// One table row: a name for failure traces, the source values, the target capacity and flags, then
// the expected result code, consumed count and written units.
struct Case {
    const char* name;
    Units source;
    std::size_t capacity;
    ConversionFlags flags;
    ConversionResult code;
    std::size_t consumed;
    Units written;
};

// The run adapter binds a row to one converter; the capture-free lambdas in the tests convert to
// this function pointer.
void RunTable(const std::vector<Case>& cases, Outcome (*run)(const Case&)) {
    for (const Case& c : cases) {
        // Attaches the row's name to every failure raised while the row runs, so a failing table
        // names the case.
        SCOPED_TRACE(c.name);
        const Outcome o = run(c);
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.consumed, c.consumed);
        EXPECT_EQ(o.written, c.written);
    }
}

TEST(Convert, Utf8ToUtf16Sequences) {
    // Worked example for "emoji pair": the bytes decode to U+1F600; minus 0x10000 gives 0xF600,
    // whose top ten bits 0x3D give high 0xD800 + 0x3D = 0xD83D and whose low ten bits 0x200 give
    // low 0xDC00 + 0x200 = 0xDE00. The "six-byte lead near end" row expects sourceExhausted, not
    // sourceIllegal: the length announced by 0xFF is checked against the bytes left before the
    // lead byte is judged.
    const std::vector<Case> cases = {
        {"ascii", {'a', 'b', 'c'}, kRoomy, kStrict, nim::conversionOK, 3, {'a', 'b', 'c'}},
        {"two bytes", {0xC3, 0xA9}, kRoomy, kStrict, nim::conversionOK, 2, {0xE9}},
        {"cjk", {0xE4, 0xB8, 0xAD}, kRoomy, kStrict, nim::conversionOK, 3, {0x4E2D}},
        {"emoji pair",
         {0xF0, 0x9F, 0x98, 0x80},
         kRoomy,
         kStrict,
         nim::conversionOK,
         4,
         {0xD83D, 0xDE00}},
        {"largest code point",
         {0xF4, 0x8F, 0xBF, 0xBF},
         kRoomy,
         kStrict,
         nim::conversionOK,
         4,
         {0xDBFF, 0xDFFF}},
        {"smallest three-byte", {0xE0, 0xA0, 0x80}, kRoomy, kStrict, nim::conversionOK, 3, {0x800}},
        {"last before surrogates",
         {0xED, 0x9F, 0xBF},
         kRoomy,
         kStrict,
         nim::conversionOK,
         3,
         {0xD7FF}},
        // Truncated: the cursor stays on the lead byte of the cut sequence.
        {"cut two-byte", {'a', 0xC3}, kRoomy, kLenient, nim::sourceExhausted, 1, {'a'}},
        {"cut three-byte", {'a', 0xE4, 0xB8}, kRoomy, kLenient, nim::sourceExhausted, 1, {'a'}},
        {"cut four-byte", {0xF0, 0x9F, 0x98}, kRoomy, kLenient, nim::sourceExhausted, 0, {}},
        {"six-byte lead near end", {'a', 0xFF}, kRoomy, kLenient, nim::sourceExhausted, 1, {'a'}},
        // Illegal lead bytes, with enough bytes behind them to reach the check.
        {"lead 0xC0", {'a', 0xC0, 0x80}, kRoomy, kLenient, nim::sourceIllegal, 1, {'a'}},
        {"lead 0xC1", {0xC1, 0xBF}, kRoomy, kLenient, nim::sourceIllegal, 0, {}},
        {"lead 0xF5", {0xF5, 0x80, 0x80, 0x80}, kRoomy, kLenient, nim::sourceIllegal, 0, {}},
        {"lead 0xF7", {0xF7, 0xBF, 0xBF, 0xBF}, kRoomy, kLenient, nim::sourceIllegal, 0, {}},
        {"lead 0xF8", {0xF8, 0x88, 0x80, 0x80, 0x80}, kRoomy, kLenient, nim::sourceIllegal, 0, {}},
        {"lead 0xFC",
         {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80},
         kRoomy,
         kLenient,
         nim::sourceIllegal,
         0,
         {}},
        {"lead 0xFE",
         {0xFE, 0x80, 0x80, 0x80, 0x80, 0x80},
         kRoomy,
         kLenient,
         nim::sourceIllegal,
         0,
         {}},
        {"lead 0xFF",
         {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80},
         kRoomy,
         kLenient,
         nim::sourceIllegal,
         0,
         {}},
        {"continuation as lead", {'a', 0x80, 'b'}, kRoomy, kLenient, nim::sourceIllegal, 1, {'a'}},
        {"bad continuation", {0xC3, 0x41}, kRoomy, kLenient, nim::sourceIllegal, 0, {}},
        {"bad third byte", {0xE4, 0xB8, 0xC0}, kRoomy, kLenient, nim::sourceIllegal, 0, {}},
        // Overlong forms and encoded surrogates are illegal in both modes.
        {"overlong E0 80", {0xE0, 0x80, 0x80}, kRoomy, kLenient, nim::sourceIllegal, 0, {}},
        {"overlong E0 9F", {0xE0, 0x9F, 0xBF}, kRoomy, kLenient, nim::sourceIllegal, 0, {}},
        {"overlong F0 8F", {0xF0, 0x8F, 0xBF, 0xBF}, kRoomy, kLenient, nim::sourceIllegal, 0, {}},
        {"surrogate ED A0",
         {'x', 0xED, 0xA0, 0x80},
         kRoomy,
         kLenient,
         nim::sourceIllegal,
         1,
         {'x'}},
        {"surrogate ED BF", {0xED, 0xBF, 0xBF}, kRoomy, kStrict, nim::sourceIllegal, 0, {}},
        {"beyond U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, kRoomy, kLenient, nim::sourceIllegal, 0, {}},
        // The leads with a narrowed second-byte range still need a continuation byte there.
        {"ASCII after ED", {0xED, 0x41, 0x80}, kRoomy, kLenient, nim::sourceIllegal, 0, {}},
        {"ASCII after F4", {0xF4, 0x59, 0x9F, 0x80}, kRoomy, kLenient, nim::sourceIllegal, 0, {}},
        // Target exhausted: the cursor is on the first sequence not converted.
        {"full after one", {'a', 'b', 'c'}, 1, kLenient, nim::targetExhausted, 1, {'a'}},
        {"full before cjk", {'a', 0xE4, 0xB8, 0xAD}, 1, kLenient, nim::targetExhausted, 1, {'a'}},
        {"pair needs two units",
         {'a', 0xF0, 0x9F, 0x98, 0x80},
         2,
         kLenient,
         nim::targetExhausted,
         1,
         {'a'}},
        {"no room at all", {0xC3, 0xA9}, 0, kLenient, nim::targetExhausted, 0, {}},
    };
    // Utf8 bytes in, Utf16 units out; the lambda passes each row's own source, capacity and flags.
    RunTable(cases, [](const Case& c) {
        return RunConverter<nim::Utf8, nim::Utf16>(nim::ConvertUtf8ToUtf16, c.source, c.capacity,
                                                   c.flags);
    });
}

TEST(Convert, Utf8ToUtf32Sequences) {
    // Ten bytes of one-, two-, three- and four-byte sequences become four code points; unlike the
    // UTF-16 table, the emoji is a single unit here.
    const std::vector<Case> cases = {
        {"mixed",
         {'a', 0xC3, 0xA9, 0xE4, 0xB8, 0xAD, 0xF0, 0x9F, 0x98, 0x80},
         kRoomy,
         kStrict,
         nim::conversionOK,
         10,
         {'a', 0xE9, 0x4E2D, 0x1F600}},
        {"cut", {'a', 0xF0, 0x9F}, kRoomy, kLenient, nim::sourceExhausted, 1, {'a'}},
        {"surrogate", {0xED, 0xA0, 0x80}, kRoomy, kLenient, nim::sourceIllegal, 0, {}},
        {"lead 0xC0", {0xC0, 0xAF}, kRoomy, kLenient, nim::sourceIllegal, 0, {}},
        {"full", {'a', 0xF0, 0x9F, 0x98, 0x80}, 1, kLenient, nim::targetExhausted, 1, {'a'}},
    };
    RunTable(cases, [](const Case& c) {
        return RunConverter<nim::Utf8, nim::Utf32>(nim::ConvertUtf8ToUtf32, c.source, c.capacity,
                                                   c.flags);
    });
}

// The UTF-16 converter takes short cuts for common sequences; the UTF-32
// converter reads every sequence the long way. On every one-, two- and
// three-byte input (in both orders against a full target) they must agree.
TEST(Convert, Utf8ShortCutsAgreeWithTheLongWay) {
    // Runs both converters leniently over the same bytes with room target cells and reports
    // whether they gave the same result, the same source cursor, the same number of output cells
    // and the same values in them.
    auto agree = [](const nim::Utf8* bytes, int length, std::size_t room) {
        nim::Utf16 units[2];
        nim::Utf32 points[2];
        const nim::Utf8* s16 = bytes;
        const nim::Utf8* s32 = bytes;
        nim::Utf16* t16 = units;
        nim::Utf32* t32 = points;
        const ConversionResult r16 =
            nim::ConvertUtf8ToUtf16(&s16, bytes + length, &t16, units + room, kLenient);
        const ConversionResult r32 =
            nim::ConvertUtf8ToUtf32(&s32, bytes + length, &t32, points + room, kLenient);
        // Inputs are at most three bytes, so no four-byte sequence can complete and every code
        // point is one UTF-16 unit; the cell counts must then match exactly.
        if (r16 != r32 || s16 != s32 || t16 - units != t32 - points) {
            return false;
        }
        for (nim::Utf16* p = units; p < t16; ++p) {
            if (static_cast<nim::Utf32>(*p) != points[p - units]) {
                return false;
            }
        }
        return true;
    };
    int mismatches = 0;
    nim::Utf8 bytes[3];
    // Each first byte is tried alone with room for one unit and with none, then followed by every
    // second byte.
    for (int a = 0; a < 256; ++a) {
        bytes[0] = static_cast<nim::Utf8>(a);
        mismatches += !agree(bytes, 1, 1) + !agree(bytes, 1, 0);
        for (int b = 0; b < 256; ++b) {
            bytes[1] = static_cast<nim::Utf8>(b);
            // Room 2 holds two ASCII units; room 1 makes a second code point hit the full target.
            mismatches += !agree(bytes, 2, 2) + !agree(bytes, 2, 1);
            // A third byte is added only after three-byte leads 0xE0 to 0xEF: 16 × 256 × 256
            // inputs, each run with room 1 and room 0.
            if (a < 0xE0 || a > 0xEF) {
                continue;
            }
            for (int c = 0; c < 256; ++c) {
                bytes[2] = static_cast<nim::Utf8>(c);
                mismatches += !agree(bytes, 3, 1) + !agree(bytes, 3, 0);
            }
        }
    }
    // Mismatches are counted rather than reported one by one, so a broken short cut gives one
    // failure instead of millions.
    EXPECT_EQ(mismatches, 0);
}

TEST(Convert, Utf16ToUtf8Units) {
    // In "boundaries", 0x7FF becomes 0xC0 | (0x7FF >> 6) = 0xDF and 0x80 | 0x3F = 0xBF. In the
    // lenient rows a lone surrogate is written as a three-byte form: 0xD83D gives 0xED, 0x80 |
    // 0x20 = 0xA0 and 0x80 | 0x3D = 0xBD. "full before cjk" has capacity 3: 'a' takes one byte and
    // the three-byte sequence no longer fits, so the cursor stays on 0x4E2D.
    const std::vector<Case> cases = {
        {"all lengths",
         {'a', 0xE9, 0x4E2D, 0xD83D, 0xDE00},
         kRoomy,
         kStrict,
         nim::conversionOK,
         5,
         {'a', 0xC3, 0xA9, 0xE4, 0xB8, 0xAD, 0xF0, 0x9F, 0x98, 0x80}},
        {"boundaries",
         {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF},
         kRoomy,
         kStrict,
         nim::conversionOK,
         5,
         {0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF}},
        // A high surrogate at the end waits for its partner in both modes.
        {"high at end lenient", {'a', 0xD83D}, kRoomy, kLenient, nim::sourceExhausted, 1, {'a'}},
        {"high at end strict", {'a', 0xD83D}, kRoomy, kStrict, nim::sourceExhausted, 1, {'a'}},
        {"high in middle lenient",
         {0xD83D, 'a'},
         kRoomy,
         kLenient,
         nim::conversionOK,
         2,
         {0xED, 0xA0, 0xBD, 'a'}},
        {"high in middle strict",
         {'b', 0xD83D, 'a'},
         kRoomy,
         kStrict,
         nim::sourceIllegal,
         1,
         {'b'}},
        {"lone low lenient",
         {0xDE00, 'a'},
         kRoomy,
         kLenient,
         nim::conversionOK,
         2,
         {0xED, 0xB8, 0x80, 'a'}},
        {"lone low strict", {'b', 0xDE00}, kRoomy, kStrict, nim::sourceIllegal, 1, {'b'}},
        {"two highs lenient",
         {0xD800, 0xD800, 0xDC00},
         kRoomy,
         kLenient,
         nim::conversionOK,
         3,
         {0xED, 0xA0, 0x80, 0xF0, 0x90, 0x80, 0x80}},
        // Only the low 16 bits of a wchar_t count.
        {"upper bits ignored", {0x10041}, kRoomy, kStrict, nim::conversionOK, 1, {'A'}},
        {"full before cjk", {'a', 0x4E2D}, 3, kLenient, nim::targetExhausted, 1, {'a'}},
        {"full before pair", {'a', 0xD83D, 0xDE00}, 4, kLenient, nim::targetExhausted, 1, {'a'}},
        {"exactly full",
         {0x4E2D, 0x4E2D},
         6,
         kLenient,
         nim::conversionOK,
         2,
         {0xE4, 0xB8, 0xAD, 0xE4, 0xB8, 0xAD}},
    };
    RunTable(cases, [](const Case& c) {
        return RunConverter<nim::Utf16, nim::Utf8>(nim::ConvertUtf16ToUtf8, c.source, c.capacity,
                                                   c.flags);
    });
}

TEST(Convert, Utf16ToUtf32Units) {
    // A pair becomes one code point; in lenient mode a lone surrogate, high or low, passes through
    // unchanged as a code point of the same value.
    const std::vector<Case> cases = {
        {"pair", {'a', 0xD83D, 0xDE00}, kRoomy, kStrict, nim::conversionOK, 3, {'a', 0x1F600}},
        {"high at end", {'a', 0xDBFF}, kRoomy, kLenient, nim::sourceExhausted, 1, {'a'}},
        {"high in middle lenient",
         {0xDBFF, 'a'},
         kRoomy,
         kLenient,
         nim::conversionOK,
         2,
         {0xDBFF, 'a'}},
        {"high in middle strict", {0xDBFF, 'a'}, kRoomy, kStrict, nim::sourceIllegal, 0, {}},
        {"lone low lenient", {0xDC00}, kRoomy, kLenient, nim::conversionOK, 1, {0xDC00}},
        {"lone low strict", {'a', 0xDC00}, kRoomy, kStrict, nim::sourceIllegal, 1, {'a'}},
        {"full before pair", {'a', 0xD83D, 0xDE00}, 1, kLenient, nim::targetExhausted, 1, {'a'}},
    };
    RunTable(cases, [](const Case& c) {
        return RunConverter<nim::Utf16, nim::Utf32>(nim::ConvertUtf16ToUtf32, c.source, c.capacity,
                                                    c.flags);
    });
}

TEST(Convert, Utf32ToUtf16CodePoints) {
    // The expectations differ by case: strict mode stops at a surrogate (consumed 1), but past a
    // code point beyond U+10FFFF it writes nothing, goes on and reports sourceIllegal at the end.
    // Lenient mode writes 0xFFFD for both. "pair needs two units" has capacity 2: 'a' leaves one
    // cell, too few for a pair.
    const std::vector<Case> cases = {
        {"bmp and pairs",
         {'a', 0xFFFF, 0x10000, 0x10FFFF},
         kRoomy,
         kStrict,
         nim::conversionOK,
         4,
         {'a', 0xFFFF, 0xD800, 0xDC00, 0xDBFF, 0xDFFF}},
        // Strict notes a code point beyond U+10FFFF, skips it and goes on.
        {"too large strict",
         {'a', 0x110000, 'b'},
         kRoomy,
         kStrict,
         nim::sourceIllegal,
         3,
         {'a', 'b'}},
        {"too large lenient",
         {'a', 0x110000, 'b'},
         kRoomy,
         kLenient,
         nim::conversionOK,
         3,
         {'a', 0xFFFD, 'b'}},
        {"surrogate strict", {'a', 0xD800, 'b'}, kRoomy, kStrict, nim::sourceIllegal, 1, {'a'}},
        {"surrogate lenient",
         {'a', 0xDFFF, 'b'},
         kRoomy,
         kLenient,
         nim::conversionOK,
         3,
         {'a', 0xFFFD, 'b'}},
        {"pair needs two units", {'a', 0x1F600}, 2, kLenient, nim::targetExhausted, 1, {'a'}},
        {"full", {'a', 'b'}, 1, kLenient, nim::targetExhausted, 1, {'a'}},
    };
    RunTable(cases, [](const Case& c) {
        return RunConverter<nim::Utf32, nim::Utf16>(nim::ConvertUtf32ToUtf16, c.source, c.capacity,
                                                    c.flags);
    });
}

TEST(Convert, Utf32ToUtf8CodePoints) {
    // A code point beyond U+10FFFF becomes EF BF BD, the UTF-8 form of U+FFFD, in both modes, and
    // the result is still sourceIllegal. "full before four bytes" has capacity 4: after 'a' only
    // three bytes are left.
    const std::vector<Case> cases = {
        {"all lengths",
         {'a', 0xE9, 0x4E2D, 0x1F600},
         kRoomy,
         kStrict,
         nim::conversionOK,
         4,
         {'a', 0xC3, 0xA9, 0xE4, 0xB8, 0xAD, 0xF0, 0x9F, 0x98, 0x80}},
        // Beyond U+10FFFF: replaced, noted, and the conversion goes on in both modes.
        {"too large",
         {0x110000, 'b'},
         kRoomy,
         kLenient,
         nim::sourceIllegal,
         2,
         {0xEF, 0xBF, 0xBD, 'b'}},
        {"too large strict",
         {0xFFFFFFFF, 'b'},
         kRoomy,
         kStrict,
         nim::sourceIllegal,
         2,
         {0xEF, 0xBF, 0xBD, 'b'}},
        {"surrogate strict", {'a', 0xD800}, kRoomy, kStrict, nim::sourceIllegal, 1, {'a'}},
        {"surrogate lenient", {0xD800}, kRoomy, kLenient, nim::conversionOK, 1, {0xED, 0xA0, 0x80}},
        {"full before four bytes", {'a', 0x1F600}, 4, kLenient, nim::targetExhausted, 1, {'a'}},
    };
    RunTable(cases, [](const Case& c) {
        return RunConverter<nim::Utf32, nim::Utf8>(nim::ConvertUtf32ToUtf8, c.source, c.capacity,
                                                   c.flags);
    });
}

// IsLegalUtf8 takes a pointer and an explicit length, while IsLegalUtf8Sequence takes a range;
// each row holds exactly one sequence, so both must agree.
TEST(Convert, LegalUtf8) {
    struct Legal {
        Bytes bytes;
        bool legal;
    };
    const std::vector<Legal> cases = {
        {{0x00}, true},
        {{0x7F}, true},
        {{0x80}, false},
        {{0xBF}, false},
        {{0xC0, 0x80}, false},
        {{0xC1, 0xBF}, false},
        {{0xC2, 0x80}, true},
        {{0xDF, 0xBF}, true},
        {{0xC2, 0x7F}, false},
        {{0xC2, 0xC0}, false},
        {{0xE0, 0x9F, 0x80}, false},
        {{0xE0, 0xA0, 0x80}, true},
        {{0xED, 0x9F, 0xBF}, true},
        {{0xED, 0xA0, 0x80}, false},
        {{0xEF, 0xBF, 0xBF}, true},
        {{0xE4, 0xB8, 0x7F}, false},
        {{0xF0, 0x8F, 0xBF, 0xBF}, false},
        {{0xF0, 0x90, 0x80, 0x80}, true},
        {{0xF4, 0x8F, 0xBF, 0xBF}, true},
        {{0xF4, 0x90, 0x80, 0x80}, false},
        {{0xF5, 0x80, 0x80, 0x80}, false},
        {{0xF0, 0x9F, 0x98, 0xC0}, false},
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, false},
        {{0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, false},
    };
    for (const Legal& c : cases) {
        // Prints the byte vector into the trace, since the rows have no names.
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(nim::IsLegalUtf8(c.bytes.data(), static_cast<int>(c.bytes.size())), c.legal);
        EXPECT_EQ(nim::IsLegalUtf8Sequence(c.bytes.data(), c.bytes.data() + c.bytes.size()),
                  c.legal);
    }

    const Bytes cjk = {0xE4, 0xB8, 0xAD, 'x'};
    // A length of zero is expected to be illegal.
    EXPECT_FALSE(nim::IsLegalUtf8(cjk.data(), 0));
    EXPECT_FALSE(nim::IsLegalUtf8(cjk.data(), 5));
    // The sequence is checked as long as its lead byte announces, not as far as the end.
    EXPECT_TRUE(nim::IsLegalUtf8Sequence(cjk.data(), cjk.data() + 4));
    // The lead 0xE4 announces three bytes but the range holds only two, so the sequence is
    // illegal.
    EXPECT_FALSE(nim::IsLegalUtf8Sequence(cjk.data(), cjk.data() + 2));
    // An empty range holds no sequence and is expected to be illegal.
    EXPECT_FALSE(nim::IsLegalUtf8Sequence(cjk.data(), cjk.data()));
}

TEST(Convert, SafeString) {
    // A null pointer is expected to give an empty string, the same as an empty C string.
    EXPECT_EQ(nim::SafeString(nullptr), "");
    EXPECT_EQ(nim::SafeString(""), "");
    EXPECT_EQ(nim::SafeString("abc"), "abc");
}

// Builds a wide string from raw unit values, so lone surrogates and pairs can be written unit by
// unit.
std::wstring Wide(std::initializer_list<std::uint32_t> units) {
    std::wstring s;
    for (std::uint32_t u : units) {
        s.push_back(static_cast<wchar_t>(u));
    }
    return s;
}

// The units Qt decodes from the same bytes: an independent reference.
std::wstring QtUnits(const std::string& utf8) {
    // The cast to int is needed by this fromUtf8 overload; test texts stay far below its range.
    const QString q = QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
    std::wstring s;
    // Each QChar is one UTF-16 unit, so a pair comes out as two wchar_t values, matching the nim
    // converter's output.
    for (QChar c : q) {
        s.push_back(static_cast<wchar_t>(c.unicode()));
    }
    return s;
}

TEST(Convert, WholeStringsFailWhole) {
    // Empty input converts to empty output without failing.
    EXPECT_EQ(nim::Utf8ToUtf16(""), L"");
    EXPECT_EQ(nim::Utf16ToUtf8(L""), "");

    // A cut or illegal sequence anywhere leaves nothing, not a partial text.
    EXPECT_EQ(nim::Utf8ToUtf16("abc\xE4\xB8"), L"");
    // In order: an overlong two-byte NUL, an encoded high surrogate, an overlong three-byte form
    // and a lead above 0xF4; each empties the whole result.
    EXPECT_EQ(nim::Utf8ToUtf16("abc\xC0\x80xyz"), L"");
    EXPECT_EQ(nim::Utf8ToUtf16("abc\xED\xA0\x80xyz"), L"");
    EXPECT_EQ(nim::Utf8ToUtf16("abc\xE0\x9F\xBFxyz"), L"");
    EXPECT_EQ(nim::Utf8ToUtf16("abc\xF5\x80\x80\x80xyz"), L"");
    // A trailing high surrogate has no partner and makes the whole UTF-8 result empty.
    EXPECT_EQ(nim::Utf16ToUtf8(Wide({'a', 'b', 0xD83D})), "");

    // A lone surrogate inside the text is passed on.
    EXPECT_EQ(nim::Utf16ToUtf8(Wide({'a', 0xD83D, 'b'})),
              "a\xED\xA0\xBD"
              "b");
    // 0xDE00 becomes 0xE0 | 0xD = 0xED, 0x80 | 0x38 = 0xB8 and 0x80 | 0x00 = 0x80.
    EXPECT_EQ(nim::Utf16ToUtf8(Wide({'a', 0xDE00, 'b'})),
              "a\xED\xB8\x80"
              "b");

    // Failure after several full buffers still empties everything.
    std::string longCut(20000, 'a');
    // The cut four-byte sequence sits after 20000 ASCII bytes, so the failure comes only after
    // much of the text has already been converted.
    longCut += "\xF0\x9F\x98";
    EXPECT_EQ(nim::Utf8ToUtf16(longCut), L"");
    std::wstring longLone(20000, L'a');
    longLone.push_back(static_cast<wchar_t>(0xDBFF));
    EXPECT_EQ(nim::Utf16ToUtf8(longLone), "");
}

TEST(Convert, LongTextsConvertWhole) {
    // 4095 ASCII units put the emoji's pair across the first buffer end; the CJK
    // run then puts three-byte sequences across every later 8192-byte boundary.
    std::string utf8(4095, 'x');
    // Built side by side with utf8, unit for code point, as the expected conversion.
    std::wstring utf16(4095, L'x');
    utf8 += "\xF0\x9F\x98\x80";
    utf16 += Wide({0xD83D, 0xDE00});
    // 9000 CJK code points add 27000 bytes; at i = 999, 1999 and so on up to 8999, nine more emoji
    // put four-byte sequences and pairs at shifting offsets.
    for (int i = 0; i < 9000; ++i) {
        utf8 += "\xE4\xB8\xAD";
        utf16.push_back(static_cast<wchar_t>(0x4E2D));
        if (i % 1000 == 999) {
            utf8 += "\xF0\x9F\x8E\x89";
            utf16 += Wide({0xD83C, 0xDF89});
        }
    }
    // 4095 + 2 + 9000 + 18 = 13115 units, more than three 4096-unit spans.
    ASSERT_GT(utf16.size(), 3 * 4096u);
    EXPECT_EQ(nim::Utf8ToUtf16(utf8), utf16);
    EXPECT_EQ(nim::Utf16ToUtf8(utf16), utf8);
    // Qt decodes the same bytes into the same units, so the hand-built expectation itself is
    // checked.
    EXPECT_EQ(QtUnits(utf8), utf16);
}

TEST(Convert, RoundTrips) {
    const std::vector<std::string> texts = {
        "plain ascii",
        "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB6\x88\xE6\x81\xAF",              // 中文消息
        "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF",  // こんにちは
        "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4",                          // 한국어
        "hi \xF0\x9F\x98\x80\xF0\x9F\x8E\x89 \xF0\xA0\x80\x8B end",      // emoji and CJK ext. B
        "caf\xC3\xA9 \xE2\x82\xAC\xEF\xBF\xBD\xF4\x8F\xBF\xBF",          // é € U+FFFD U+10FFFF
        std::string("nul\0inside", 10),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const std::wstring wide = nim::Utf8ToUtf16(text);
        // Qt serves as an independent decoder; the units must match before the text is converted
        // back.
        EXPECT_EQ(wide, QtUnits(text));
        EXPECT_EQ(nim::Utf16ToUtf8(wide), text);

        // Through UTF-32 and back with the code-unit converters.
        std::vector<nim::Utf32> points(text.size());
        const nim::Utf8* s8 = reinterpret_cast<const nim::Utf8*>(text.data());
        nim::Utf32* t32 = points.data();
        ASSERT_EQ(
            nim::ConvertUtf8ToUtf32(&s8, s8 + text.size(), &t32, t32 + points.size(), kStrict),
            nim::conversionOK);
        // Shrinks to the points actually written, so the next step converts only those.
        points.resize(t32 - points.data());
        // Every code point needs at most two UTF-16 units.
        std::vector<nim::Utf16> units(points.size() * 2);
        const nim::Utf32* s32 = points.data();
        nim::Utf16* t16 = units.data();
        ASSERT_EQ(
            nim::ConvertUtf32ToUtf16(&s32, s32 + points.size(), &t16, t16 + units.size(), kStrict),
            nim::conversionOK);
        // The UTF-32 route must yield exactly the units the whole-string converter gave.
        EXPECT_EQ(std::wstring(units.data(), t16), wide);
        // Every unit yields at most one code point.
        std::vector<nim::Utf32> back(wide.size());
        const nim::Utf16* s16 = wide.data();
        t32 = back.data();
        ASSERT_EQ(
            nim::ConvertUtf16ToUtf32(&s16, s16 + wide.size(), &t32, t32 + back.size(), kStrict),
            nim::conversionOK);
        back.resize(t32 - back.data());
        EXPECT_EQ(back, points);
        // Every code point needs at most four UTF-8 bytes; the string is shrunk afterwards to what
        // was written.
        std::string bytes(back.size() * 4, '\0');
        const nim::Utf32* b32 = back.data();
        nim::Utf8* t8 = reinterpret_cast<nim::Utf8*>(&bytes[0]);
        nim::Utf8* t8Start = t8;
        ASSERT_EQ(nim::ConvertUtf32ToUtf8(&b32, b32 + back.size(), &t8, t8 + bytes.size(), kStrict),
                  nim::conversionOK);
        bytes.resize(t8 - t8Start);
        EXPECT_EQ(bytes, text);
    }
}

// Runs of ASCII are widened many bytes at a time. Around every position of a
// run up to 100 bytes long, with a non-ASCII, illegal or cut sequence at each
// place in it and targets of every size that cuts a block, the UTF-16
// converter must do what the UTF-32 converter, which reads every sequence the
// long way, does: same result, same cursors, same units.
TEST(Convert, AsciiRunsAgreeWithTheLongWay) {
    struct Insert {
        std::string bytes;
        bool legal;
    };
    // The empty insert tests pure ASCII runs; the last three illegal inserts are a lone
    // continuation, a never-legal byte and a sequence cut short.
    const std::vector<Insert> inserts = {
        {"", true},
        {"\xC3\xA9", true},
        {"\xE4\xB8\xAD", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xC0\xAF", false},
        {"\x80", false},
        {"\xFF", false},
        {"\xE4\xB8", false},  // cut short
    };
    // Sizes just below, at and above 8, 16, 32 and 64, plus no room at all and 200, which exceeds
    // the longest text (104 bytes), so nothing is limited by the target.
    const std::vector<std::size_t> rooms = {0, 1, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 200};
    int mismatches = 0;
    for (std::size_t length = 0; length <= 100; ++length) {
        // Above 40 bytes the insert moves three places at a time, which bounds the number of runs.
        for (std::size_t at = 0; at <= length; at += (length > 40 ? 3 : 1)) {
            for (const Insert& insert : inserts) {
                std::string text;
                for (std::size_t i = 0; i < length; ++i) {
                    // 37 is odd, so i * 37 mod 128 differs for every i below 128, and no value
                    // repeats within a run.
                    text += static_cast<char>((i * 37) % 128);  // every ASCII value, NUL too
                }
                text.insert(at, insert.bytes);
                const auto* bytes = reinterpret_cast<const nim::Utf8*>(text.data());
                const nim::Utf8* end = bytes + text.size();
                // A pair of units stands for one code point: the whole-string
                // conversion below covers it.
                const bool onePerPoint = insert.bytes.size() < 4;
                for (std::size_t room : rooms) {
                    // Four-byte inserts skip the per-room comparison; they are still checked by
                    // the whole-string conversion below.
                    if (!onePerPoint) {
                        break;
                    }
                    // Both targets get one extra cell set to zero; the check on units[room]
                    // catches a write at the first cell past the end.
                    std::vector<nim::Utf16> units(room + 1, 0);
                    std::vector<nim::Utf32> points(room + 1, 0);
                    const nim::Utf8* s16 = bytes;
                    const nim::Utf8* s32 = bytes;
                    nim::Utf16* t16 = units.data();
                    nim::Utf32* t32 = points.data();
                    const ConversionResult r16 =
                        nim::ConvertUtf8ToUtf16(&s16, end, &t16, t16 + room, kLenient);
                    const ConversionResult r32 =
                        nim::ConvertUtf8ToUtf32(&s32, end, &t32, t32 + room, kLenient);
                    bool same = r16 == r32 && s16 == s32 &&
                                t16 - units.data() == t32 - points.data() &&
                                units[room] == 0;  // nothing written past the end
                    // Values are compared only up to the target cursor, which the count check has
                    // already shown is the same for both converters.
                    for (std::ptrdiff_t i = 0; same && i < t16 - units.data(); ++i) {
                        same = static_cast<nim::Utf32>(units[i]) == points[i];
                    }
                    if (!same) {
                        ++mismatches;
                        // Each mismatch is reported with its run length, position, insert size and
                        // room, so a failure can be reproduced.
                        ADD_FAILURE() << "length " << length << " at " << at << " insert size "
                                      << insert.bytes.size() << " room " << room;
                    }
                }
                // The whole-string conversion: all or nothing, as Qt reads it.
                const std::wstring whole = nim::Utf8ToUtf16(text);
                // Legal inserts, including the four-byte one, must decode exactly as Qt decodes
                // them.
                if (insert.legal) {
                    EXPECT_EQ(whole, QtUnits(text));
                } else {
                    // An illegal or cut insert anywhere in the text must leave the whole result
                    // empty.
                    EXPECT_EQ(whole, L"") << "length " << length << " at " << at;
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
