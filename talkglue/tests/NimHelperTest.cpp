// The builders of outgoing text and sticker messages.
#include <gtest/gtest.h>
#include <json/json.h>

#include <QDateTime>
#include <QRegularExpression>
#include <functional>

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

// The whole message texts, typed out key by key: the settings "resend_flag"
// (0, never absent) and "server_ext" (the extension as one compact JSON text)
// beside the message keys; the sticker in the form of a message to be sent.
TEST(NimHelperTest, TheMessageTextsAsTyped) {
    const QString ext = QStringLiteral(R"({ "uid": 7 })");
    struct Case {
        const char* name;
        std::function<NimMsgPair()> build;
        QString text;  // %1: the client id, %2: the time tag
    };
    const Case cases[] = {
        {"text", [&] { return NimHelper::makeTextMsg("bob", "hi", ext); },
         R"({"anti_spam_using_yidun":1,"client_msg_id":"%1","msg_body":"hi","msg_type":0,)"
         R"("resend_flag":0,"server_ext":"{\"uid\":7}","talk_id":"bob","time":%2,)"
         R"("to_accid":"bob","to_type":0})"},
        {"sticker", [&] { return NimHelper::makeStickerMsg("bob", "ajmd", "ajmd001", ext); },
         R"({"anti_spam_using_yidun":1,"client_msg_id":"%1","from_id":"","local_res_path":"",)"
         R"("log_status":0,"log_sub_status":0,)"
         R"("msg_attach":"{\"data\":{\"catalog\":\"ajmd\",\"chartlet\":\"ajmd001\"},)"
         R"(\"type\":3}","msg_body":"\u8d34\u56fe\u6d88\u606f","msg_type":100,"res_id":"",)"
         R"("resend_flag":0,"server_ext":"{\"uid\":7}","talk_id":"","time":%2,)"
         R"("to_accid":"bob","to_type":0})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The time tag is the second of the call; a second boundary makes us try again.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const qint64 before = QDateTime::currentSecsSinceEpoch();
            const NimMsgPair built = c.build();
            if (QDateTime::currentSecsSinceEpoch() != before) {
                continue;
            }
            EXPECT_EQ(built.first, c.text.arg(built.second).arg(before * 1000));
            break;
        }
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
