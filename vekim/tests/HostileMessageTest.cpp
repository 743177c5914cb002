// What the runtime or a peer may hand the window that no honest client sends:
// texts nested far deeper than any message, and numbers that no message time
// can hold. The window stays up, drops what does not read, and shows the rest.
#include <QJsonDocument>
#include <QJsonObject>
#include <limits>

#include <msghub/IMNotify.h>
#include <msghub/MsgHub.h>

#include "ChatFixture.h"
#include "ChatMessage.h"

namespace {

constexpr int kDeep = 100000;

std::string deepArray() {
    return std::string(kDeep, '[') + std::string(kDeep, ']');
}

TEST(ChatMessageNumbers, NumbersNoSixtyFourBitTagHoldsReadAsZero) {
    struct Case {
        const char* number;
        qint64 expected;
    };
    const Case cases[] = {
        {"1e300", 0},
        {"-1e300", 0},
        {"1e19", 0},
        {"-1e19", 0},
        {"9223372036854775808", 0},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"1700000000123.9", 1700000000123},
        {"-5", -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const QByteArray text =
            QByteArray(R"({"time":)") + c.number + R"(,"server_msg_id":)" + c.number + "}";
        const ChatMessage message(QJsonDocument::fromJson(text).object());
        EXPECT_EQ(message.time, c.expected);
        EXPECT_EQ(message.serverMsgId, c.expected);
    }
}

class HostileMessages : public ChatFixture {
protected:
    static void notify(IMNotify code, const QString& data) {
        emit MsgHub::ins()->messageNotify(code, data, true);
    }
    QStringList shownIds(const QString& account) const {
        QStringList ids;
        for (const BubbleView& bubble : bubbles(account)) {
            ids << bubble.clientMsgId;
        }
        return ids;
    }
};

// From the runtime, through the binding, the IM client and the hub.
TEST_F(HostileMessages, DeepTextsFromTheRuntime) {
    open("bob");
    settle();
    Json::Value whole;
    whole["json"] = deepArray();
    ASSERT_TRUE(ctl.fire("nim_talk_reg_receive_cb", whole));
    Json::Value deepExtension = incoming("deep-ext", "bob", "extension");
    deepExtension["server_ext"] = deepArray();
    receive(deepExtension);
    Json::Value deepAttachment = incoming("deep-attach", "bob", "");
    deepAttachment["msg_type"] = 100;
    deepAttachment["msg_attach"] = deepArray();
    receive(deepAttachment);
    receive(incoming("after", "bob", "after"));
    settle();
    // The extension that does not read leaves the sender unknown; the custom
    // message whose attachment does not read is not shown.
    EXPECT_EQ(shownIds("bob"), QStringList({"deep-ext", "after"}));
    EXPECT_EQ(bubbles("bob")[0].text, "extension");
}

// A sender's attachment that repeats a key: read as its last value, without
// the copy Qt's parser would keep of the replaced one.
TEST_F(HostileMessages, AnAttachmentThatRepeatsAKeyReadsItsLastValue) {
    open("bob");
    settle();
    Json::Value custom = incoming("repeated", "bob", "");
    custom["msg_type"] = 100;
    std::string attachment = R"({"type":104,)";
    for (int i = 0; i < 1000; ++i) {
        attachment += R"("data":{"msg":"again","pad":[1,2,3]},)";
    }
    custom["msg_attach"] = attachment + R"("data":{"msg":"last"}})";
    receive(custom);
    settle();
    ASSERT_EQ(shownIds("bob"), QStringList({"repeated"}));
    EXPECT_EQ(bubbles("bob")[0].text, "last");
}

// Straight from the hub, as a paired process's events arrive.
TEST_F(HostileMessages, DeepOrOutOfRangePayloadsFromThePeer) {
    open("bob");
    settle();
    const QString deep = QString::fromStdString(deepArray());
    notify(IMNotify::MsgReceived, deep);
    notify(IMNotify::SessionMsgs, R"({"content":)" + deep + "}");
    notify(IMNotify::MsgReadState, compact([&] {
               Json::Value state;
               state["msg"] = deepArray();
               state["isReaded"] = true;
               return state;
           }()));
    QJsonObject late =
        QJsonDocument::fromJson(compact(incoming("huge-time", "bob", "late")).toUtf8()).object();
    late.insert("time", 1e300);
    notify(IMNotify::MsgReceived,
           QString::fromUtf8(QJsonDocument(late).toJson(QJsonDocument::Compact)));
    settle();
    EXPECT_EQ(shownIds("bob"), QStringList({"huge-time"}));
}

}  // namespace
