// The integer fields of both bindings' records, read from numbers outside
// their range and from numbers that are not finite: one rule in both, 0 where
// the record gives nothing else, and never a conversion that C++ leaves
// undefined (the sanitizer build stops at one).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "chatroom/ChatRoom.h"
#include "chatroom/ChatRoomJson.h"
#include "sdk/CachedFileInfo.h"
#include "sdk/IMMessage.h"
#include "sdk/JsonText.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Number {
    const char* name;
    Json::Value value;
    // What a field of each width reads from it.
    std::int32_t int32;
    std::uint32_t uint32;
    std::int64_t int64;
    std::uint64_t uint64;
};

void PrintTo(const Number& number, std::ostream* os) {
    *os << number.name;
}

const std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
const std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
const std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

const Number kNumbers[] = {
    // In range for some widths, out for the others.
    {"TwoToThe32PlusOne", Json::Value(Json::Int64(4294967297)), 0, 0, 4294967297, 4294967297},
    {"MinusOne", Json::Value(-1), -1, 0, -1, 0},
    {"TwoToThe31", Json::Value(Json::UInt64(2147483648u)), 0, 2147483648u, 2147483648, 2147483648},
    {"TwoToThe63", Json::Value(Json::UInt64(9223372036854775808u)), 0, 0, 0, 9223372036854775808u},
    {"MaxUInt64", Json::Value(Json::UInt64(kMaxU64)), 0, 0, 0, kMaxU64},
    {"MinInt64", Json::Value(Json::Int64(kMin64)), 0, 0, kMin64, 0},
    // Reals: truncated within range, 0 beyond it.
    {"OneE12", Json::Value(1e12), 0, 0, 1000000000000, 1000000000000},
    {"MinusTwoPointFive", Json::Value(-2.5), -2, 0, -2, 0},
    {"TwoToThe31AsReal", Json::Value(2147483648.0), 0, 2147483648u, 2147483648, 2147483648},
    {"TwoToThe63AsReal", Json::Value(9223372036854775808.0), 0, 0, 0, 9223372036854775808u},
    {"MinusTwoToThe63AsReal", Json::Value(-9223372036854775808.0), 0, 0, kMin64, 0},
    {"TwoToThe64AsReal", Json::Value(18446744073709551616.0), 0, 0, 0, 0},
    {"OneE300", Json::Value(1e300), 0, 0, 0, 0},
    {"MinusOneE300", Json::Value(-1e300), 0, 0, 0, 0},
    {"Infinity", Json::Value(kInf), 0, 0, 0, 0},
    {"MinusInfinity", Json::Value(-kInf), 0, 0, 0, 0},
    {"NotANumber", Json::Value(kNaN), 0, 0, 0, 0},
    {"MaxInt64", Json::Value(Json::Int64(kMax64)), 0, 0, kMax64, kMax64},
};

class NumberFields : public ::testing::TestWithParam<Number> {};

TEST_P(NumberFields, ReadTheSameInBothBindings) {
    const Number& n = GetParam();

    // The IM binding: a cached-file record (int32, int64) and a message
    // (uint32 kept in an int, uint64 kept in an int64).
    Json::Value files(Json::objectValue);
    files["file_count"] = n.value;
    files["total_size"] = n.value;
    nim::Global::CachedFileInfo info;
    info.FromJsonValue(files);
    EXPECT_EQ(info.file_count_, n.int32);
    EXPECT_EQ(info.total_size_, n.int64);

    Json::Value message(Json::objectValue);
    message["msg_type"] = n.value;
    message["time"] = n.value;
    nim::IMMessage im;
    im.ReadJson(message);
    EXPECT_EQ(im.type, static_cast<std::int32_t>(n.uint32));
    EXPECT_EQ(im.timetag, static_cast<std::int64_t>(n.uint64));

    // The chat-room binding: a member (int, uint64, int64) and a room (uint).
    Json::Value member(Json::objectValue);
    member["type"] = n.value;
    member["enter_timetag"] = n.value;
    member["temp_mute_rest_duration"] = n.value;
    nim_chatroom::ChatRoomMemberInfo roomMember;
    roomMember.FromJson(member);
    EXPECT_EQ(roomMember.type, n.int32);
    EXPECT_EQ(roomMember.enter_timetag, static_cast<std::int64_t>(n.uint64));
    EXPECT_EQ(roomMember.temp_mute_rest_duration, n.int64);

    Json::Value room(Json::objectValue);
    room["online_count"] = n.value;
    room["queuelevel"] = n.value;
    nim_chatroom::ChatRoomInfo roomInfo;
    roomInfo.FromJson(room);
    EXPECT_EQ(roomInfo.online_count, static_cast<int>(n.uint32));
    EXPECT_EQ(roomInfo.queuelevel, n.int32);
}

INSTANTIATE_TEST_SUITE_P(OutOfRange, NumberFields, ::testing::ValuesIn(kNumbers),
                         [](const ::testing::TestParamInfo<Number>& info) {
                             return std::string(info.param.name);
                         });

// Numbers too large for a double arrive from a runtime text as well.
TEST(NumberFieldsFromText, NumbersBeyondADoubleReadAsZero) {
    for (const char* text : {R"({"file_count":1e400,"total_size":-1e400})",
                             R"({"file_count":1e300,"total_size":1e300})"}) {
        SCOPED_TRACE(text);
        const Json::Value value = nim::ParseJsonText(text);
        nim::Global::CachedFileInfo info;
        info.FromJsonValue(value);
        EXPECT_EQ(info.file_count_, 0);
        EXPECT_EQ(info.total_size_, 0);
    }
}

}  // namespace
