#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>

#include "ResidentMemory.h"
#include "jsonread/JsonReader.h"

namespace {

using jsonread::JsonReader;

std::string nested(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

TEST(JsonReader, ReadsWithinItsBoundsAndRefusesBeyondThem) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t maxBytes;
        int maxDepth;
        bool reads;
    };
    const std::string ten = R"({"a":12345})";  // 11 bytes
    const Case cases[] = {
        {"AtTheSizeBound", ten, ten.size(), 8, true},
        {"OneByteOverTheSizeBound", ten, ten.size() - 1, 8, false},
        {"AtTheDepthBound", nested(8), 1024, 8, true},
        {"OneLevelOverTheDepthBound", nested(9), 1024, 8, false},
        {"FarDeeperThanTheDefaultBound", nested(1000000), 4u << 20, JsonReader::kMaxDepth, false},
        {"NotJson", "{\"a\":", 1024, 8, false},
        {"SomethingAfterTheValue", R"({"a":1} x)", 1024, 8, false},
        {"BlanksAfterTheValue", "{\"a\":1}\r\n ", 1024, 8, true},
        {"Comments", "/* c */ {\"a\":1} // c", 1024, 8, true},
        {"Empty", "", 1024, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value value = "before";
        EXPECT_EQ(JsonReader(c.maxBytes, c.maxDepth).read(c.text, value), c.reads);
        if (!c.reads) {
            EXPECT_TRUE(value.isNull());
        }
        QJsonObject object{{"before", 1}};
        const bool isObject = c.text.find('{') != std::string::npos;
        EXPECT_EQ(JsonReader(c.maxBytes, c.maxDepth)
                      .readObject(QByteArray::fromStdString(c.text), object),
                  c.reads && isObject);
        if (!c.reads) {
            EXPECT_TRUE(object.isEmpty());
        }
    }
}

TEST(JsonReader, QtTypesHoldWhatTheTextSays) {
    const QByteArray text = R"({
        "text": "中文 \u00e9 \ud83d\ude00", "int": -42, "big": 4294967297,
        "huge": 18446744073709551615, "real": 2.5, "yes": true, "none": null,
        "list": [1, "two", [3], {"four": 4}], "object": {"inner": {"deep": []}}
    })";
    QJsonObject object;
    ASSERT_TRUE(JsonReader().readObject(text, object));
    EXPECT_EQ(object.value("text").toString(), QString::fromUtf8("中文 é 😀"));
    EXPECT_EQ(object.value("int").toInt(), -42);
    EXPECT_EQ(object.value("big").toVariant().toLongLong(), Q_INT64_C(4294967297));
    EXPECT_DOUBLE_EQ(object.value("huge").toDouble(), 18446744073709551615.0);
    EXPECT_DOUBLE_EQ(object.value("real").toDouble(), 2.5);
    EXPECT_TRUE(object.value("yes").toBool());
    EXPECT_TRUE(object.value("none").isNull());
    EXPECT_TRUE(object.value("missing").isUndefined());
    const QJsonArray list = object.value("list").toArray();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[1].toString(), "two");
    EXPECT_EQ(list[2].toArray()[0].toInt(), 3);
    EXPECT_EQ(list[3].toObject().value("four").toInt(), 4);
    EXPECT_TRUE(
        object.value("object").toObject().value("inner").toObject().value("deep").isArray());
    // The same as Qt reads the same text.
    EXPECT_EQ(object.value("list"), QJsonDocument::fromJson(text).object().value("list"));

    EXPECT_TRUE(JsonReader().object("[1,2]").isEmpty());
    EXPECT_TRUE(JsonReader().object("\"text\"").isEmpty());
}

// A text that repeats one key, its value an object each time, as a hostile
// server or peer sends it: the last value is kept, and reading it again and
// again keeps nothing of the others.
TEST(JsonReader, ARepeatedKeyKeepsItsLastValueAndMemoryStaysFlat) {
    QByteArray text = "{";
    for (int i = 0; i < 1000; ++i) {
        text += "\"k\":{\"n\":" + QByteArray::number(i) + ",\"pad\":[1,2,3]},";
    }
    text += "\"end\":true}";
    QJsonObject object;
    ASSERT_TRUE(JsonReader().readObject(text, object));
    EXPECT_EQ(object.size(), 2);
    EXPECT_EQ(object.value("k").toObject().value("n").toInt(), 999);

    for (int i = 0; i < 50; ++i) {
        JsonReader().object(text);
    }
    const qint64 before = residentKb();
    for (int i = 0; i < 600; ++i) {
        JsonReader().object(text);
    }
    // Qt's own reader keeps about 175 KB a read of such a text: 100 MB here.
    EXPECT_LT(residentKb() - before, 4096);
}

}  // namespace
