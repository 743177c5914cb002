// The builders of outgoing text and sticker messages.
#include <gtest/gtest.h>
#include <json/json.h>

#include <QDateTime>
#include <QRegularExpression>

#include "NimHelper.h"
#include "sdk/JsonText.h"

namespace {

Json::Value parse(const QString& text) {
    return nim::ParseJsonText(text.toStdString());
}

using Builder = NimMsgPair (*)(const QString& ext);

NimMsgPair text(const QString& ext) {
    return NimHelper::makeTextMsg("bob", "hello", ext);
}

NimMsgPair sticker(const QString& ext) {
    return NimHelper::makeStickerMsg("bob", "ajmd", "ajmd001", ext);
}

struct NamedBuilder {
    const char* name;
    Builder build;
};
const NamedBuilder kBuilders[] = {{"text", &text}, {"sticker", &sticker}};

TEST(NimHelperTest, ExtensionThatIsNoJsonBuildsNothing) {
    for (const auto& b : kBuilders) {
        SCOPED_TRACE(b.name);
        for (const QString& ext :
             {QString(R"({"uid":7)"), QString("{"), QString("not json"), QString()}) {
            SCOPED_TRACE(ext.toStdString());
            EXPECT_EQ(b.build(ext), NimMsgPair());
        }
    }
}

TEST(NimHelperTest, EveryMessageGetsItsOwnIdAndTheTimeInWholeSeconds) {
    const QRegularExpression uuid(
        "^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$");
    for (const auto& b : kBuilders) {
        SCOPED_TRACE(b.name);
        // Both calls in one second; a second boundary in between makes us try again.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const qint64 before = QDateTime::currentSecsSinceEpoch();
            const NimMsgPair first = b.build("{}");
            const NimMsgPair second = b.build("{}");
            const qint64 after = QDateTime::currentSecsSinceEpoch();
            if (before != after) {
                continue;
            }
            EXPECT_TRUE(uuid.match(first.second).hasMatch()) << first.second.toStdString();
            EXPECT_TRUE(uuid.match(second.second).hasMatch()) << second.second.toStdString();
            EXPECT_NE(first.second, second.second);
            const Json::Value a = parse(first.first);
            const Json::Value c = parse(second.first);
            EXPECT_EQ(a["time"].asInt64(), before * 1000);
            EXPECT_EQ(a["time"].asInt64(), c["time"].asInt64());
            // The id travels inside the message too.
            EXPECT_EQ(a["client_msg_id"].asString(), first.second.toStdString());
            EXPECT_EQ(c["client_msg_id"].asString(), second.second.toStdString());
            break;
        }
    }
}

TEST(NimHelperTest, BothCarryTheExtensionAsServerExtAndAreNeverResent) {
    const QString ext = QStringLiteral(R"({ "uid": 7, "name": "小明" })");
    for (const auto& b : kBuilders) {
        SCOPED_TRACE(b.name);
        const NimMsgPair built = b.build(ext);
        // One line in jsoncpp's compact form.
        EXPECT_EQ(built.first.toStdString(), nim::WriteJsonCompact(parse(built.first)));
        const Json::Value message = parse(built.first);
        // A JSON text inside the message, written by the binding's compact writer.
        const std::string serverExt = message["server_ext"].asString();
        const Json::Value extValue = parse(QString::fromStdString(serverExt));
        EXPECT_EQ(serverExt, nim::WriteJsonCompact(extValue));
        EXPECT_EQ(extValue["name"].asString(), "小明");
        EXPECT_EQ(extValue["uid"].asInt(), 7);
        EXPECT_EQ(extValue.size(), 2u);
        EXPECT_EQ(message["resend_flag"].asInt(), 0);
        EXPECT_EQ(message["to_accid"].asString(), "bob");
        EXPECT_EQ(message["to_type"].asInt(), 0);
        EXPECT_EQ(message["client_msg_id"].asString(), built.second.toStdString());
        // Only what the builders set: the other settings stay unwritten.
        EXPECT_FALSE(message.isMember("cloud_history"));
        EXPECT_FALSE(message.isMember("push_enable"));
    }
}

TEST(NimHelperTest, TextMessage) {
    const NimMsgPair built = NimHelper::makeTextMsg("bob", "你好 there", "{}");
    const Json::Value message = parse(built.first);
    EXPECT_EQ(message["msg_type"].asInt(), 0);
    EXPECT_EQ(message["msg_body"].asString(), "你好 there");
    EXPECT_EQ(message["talk_id"].asString(), "bob");
}

TEST(NimHelperTest, StickerMessage) {
    const NimMsgPair built = NimHelper::makeStickerMsg("bob", "ajmd", "ajmd001", "{}");
    const Json::Value message = parse(built.first);
    EXPECT_EQ(message["msg_type"].asInt(), 100);
    EXPECT_EQ(message["msg_body"].asString(), "贴图消息");
    EXPECT_EQ(message["msg_attach"].asString(),
              R"({"data":{"catalog":"ajmd","chartlet":"ajmd001"},"type":3})");
    // The form of a message to be sent: no sender keys of a received one.
    EXPECT_EQ(message["from_id"].asString(), "");
    EXPECT_FALSE(message.isMember("from_nick"));
    EXPECT_FALSE(message.isMember("server_msg_id"));
    EXPECT_EQ(message["anti_spam_using_yidun"].asInt(), 1);
}

TEST(NimHelperTest, AssignmentCopiesNothing) {
    NimHelper a;
    NimHelper b;
    EXPECT_EQ(&(a = b), &a);
    EXPECT_EQ(&(a = NimHelper()), &a);
}

}  // namespace
