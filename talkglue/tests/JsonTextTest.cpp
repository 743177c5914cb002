/*
 * Pins down the JSON text helpers: compact writing with sorted keys, parsing that gives null or
 * false instead of throwing, and conversion between array text and string lists.
 */
#include <gtest/gtest.h>

#include "sdk/JsonText.h"

namespace {

TEST(JsonText, CompactTextIsOneLineWithSortedKeys) {
    Json::Value v;
    v["b"] = 1;
    v["a"] = "x";
    v["c"]["z"] = true;
    // Keys were set in the order b, a, c but come out sorted, with no spaces or newline.
    EXPECT_EQ(nim::WriteJsonCompact(v), R"({"a":"x","b":1,"c":{"z":true}})");
    EXPECT_EQ(nim::WriteJsonCompact(Json::Value()), "null");
}

TEST(JsonText, ParsingNeverThrows) {
    EXPECT_TRUE(nim::ParseJsonText("").isNull());
    EXPECT_TRUE(nim::ParseJsonText("not json").isNull());
    EXPECT_EQ(nim::ParseJsonText(R"({"a":1})")["a"].asInt(), 1);
    Json::Value v;
    EXPECT_FALSE(nim::ParseJsonValue("{", v));
    // A comment in the text is accepted.
    EXPECT_TRUE(nim::ParseJsonValue("// note\n[1]", v));
}

TEST(JsonText, StringLists) {
    std::list<std::string> list{"keep"};
    // Failed conversions leave the list as it was, and a good one appends, so "keep" stays first.
    EXPECT_FALSE(nim::JsonArrayTextToStringList("{}", list));
    EXPECT_FALSE(nim::JsonArrayTextToStringList("[", list));
    EXPECT_EQ(list, std::list<std::string>{"keep"});
    EXPECT_TRUE(nim::JsonArrayTextToStringList(R"(["a","b"])", list));
    EXPECT_EQ(list, (std::list<std::string>{"keep", "a", "b"}));
    std::list<std::string> none;
    EXPECT_TRUE(nim::JsonArrayToStringList(Json::Value(Json::arrayValue), none));
    EXPECT_TRUE(none.empty());

    std::list<std::string> mixed;
    // Elements that are not strings are kept as their compact JSON text, not refused.
    EXPECT_TRUE(nim::JsonArrayTextToStringList(R"([1,true,{"a":1},"x"])", mixed));
    EXPECT_EQ(mixed, (std::list<std::string>{"1", "true", R"({"a":1})", "x"}));

    std::string text;
    // An empty list gives the text null, not [].
    EXPECT_TRUE(nim::StringListToJsonText({}, text));
    EXPECT_EQ(text, "null");
    EXPECT_TRUE(nim::StringListToJsonText({"a", "b"}, text));
    EXPECT_EQ(text, R"(["a","b"])");
}

}  // namespace
