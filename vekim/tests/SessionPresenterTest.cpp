// The session presenter: the window's record of a message, and what a bubble
// makes of each kind of message.
#include <QDateTime>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>

#include "ChatFixture.h"
#include "ChatMessage.h"
#include "ChatPage.h"
#include "EmojiCatalog.h"
#include "ImManager.h"
#include "SessionPresenter.h"

namespace {

// QJsonDocument::object() returns an empty object when the text is not valid JSON or not an
// object, so a broken literal reads as a message with every key missing.
QJsonObject objectOf(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(ChatMessageTest, ReadsEveryKeyOfTheMessageJson) {
    const ChatMessage m(objectOf(R"({
        "to_type": 0, "to_accid": "bob", "from_id": "me", "time": 1700000000123.9,
        "msg_body": "hi", "msg_type": 100, "msg_attach": "{\"type\":3}",
        "client_msg_id": "{c-1}", "local_res_path": "/tmp/x", "talk_id": "bob",
        "res_id": "r", "log_status": 2, "log_sub_status": 4,
        "server_ext": "{\"uid\":\"u-1\"}", "from_client_type": 16,
        "from_device_id": "dev", "from_nick": "Me", "server_msg_id": 9007199254740991})"));
    EXPECT_EQ(m.toType, 0);
    EXPECT_EQ(m.toAccount, "bob");
    EXPECT_EQ(m.fromId, "me");
    // The fractional time 1700000000123.9 is truncated to whole milliseconds, giving
    // 1700000000123.
    EXPECT_EQ(m.time, 1700000000123);
    EXPECT_EQ(m.msgBody, "hi");
    EXPECT_EQ(m.msgType, 100);
    EXPECT_EQ(m.msgAttach, R"({"type":3})");
    EXPECT_EQ(m.clientMsgId, "{c-1}");
    EXPECT_EQ(m.localResPath, "/tmp/x");
    EXPECT_EQ(m.talkId, "bob");
    EXPECT_EQ(m.resId, "r");
    EXPECT_EQ(m.logStatus, 2);
    EXPECT_EQ(m.logSubStatus, 4);
    EXPECT_EQ(m.serverExt, R"({"uid":"u-1"})");
    EXPECT_EQ(m.fromClientType, 16);
    EXPECT_EQ(m.fromDeviceId, "dev");
    EXPECT_EQ(m.fromNick, "Me");
    // 9007199254740991 is 2^53−1, the largest integer a JSON double holds exactly, and it is still
    // read without loss.
    EXPECT_EQ(m.serverMsgId, 9007199254740991LL);
}

TEST(ChatMessageTest, MissingOrMistypedKeysReadAsDefaults) {
    // Keys of the wrong JSON type are not converted: a number for to_accid gives an empty string,
    // and the strings "12" and "0" for time and msg_type give 0.
    const ChatMessage m(objectOf(R"({"to_accid": 5, "time": "12", "msg_type": "0"})"));
    EXPECT_EQ(m.toAccount, QString());
    EXPECT_EQ(m.time, 0);
    EXPECT_EQ(m.msgType, 0);
    EXPECT_EQ(m.clientMsgId, QString());
    EXPECT_EQ(m.serverMsgId, 0);
}

// Builds a type-100 message that carries only the given attachment text.
ChatMessage custom(const QString& attach) {
    ChatMessage m;
    m.msgType = 100;
    m.msgAttach = attach;
    return m;
}

ChatMessage ofType(int type, const QString& body = QString()) {
    ChatMessage m;
    m.msgType = type;
    m.msgBody = body;
    return m;
}

TEST(SessionPresenterContent, WhatEachKindOfMessageShows) {
    // The text shown for every kind of message that is not handled.
    const QString unsupported = QStringLiteral("暂不支持的消息，请在手机上查看");
    const QString sticker = stickerPath("ajmd", "ajmd_01");
    struct Case {
        const char* name;
        ChatMessage message;
        bool shown;
        QString text;
        bool isSticker;
    };
    // Type 0 shows its body and types 1 and 5 show the unsupported text. For type 100 the
    // attachment "type" may be a number or a numeric string: no object or type 600 shows nothing,
    // 3 is a sticker found by catalog and chartlet (falling back to the unsupported text when
    // either would leave the sticker folder or names a drive), 104, 105 and 114 show data.msg or
    // an empty text, and anything else shows the unsupported text.
    const Case cases[] = {
        {"text", ofType(0, "hello"), true, "hello", false},
        {"empty text", ofType(0), true, "", false},
        {"type 1", ofType(1, "body"), true, unsupported, false},
        {"type 5", ofType(5), true, unsupported, false},
        {"attachment no JSON", custom("nope"), false, "", false},
        {"attachment an array", custom("[3]"), false, "", false},
        {"attachment empty", custom(""), false, "", false},
        {"600", custom(R"({"type":600,"data":{"msg":"x"}})"), false, "", false},
        {"600 as text", custom(R"({"type":"600","data":{"msg":"x"}})"), false, "", false},
        {"sticker", custom(R"({"type":3,"data":{"catalog":"ajmd","chartlet":"ajmd_01"}})"), true,
         sticker, true},
        {"sticker type as text",
         custom(R"({"type":"3","data":{"catalog":"ajmd","chartlet":"ajmd_01"}})"), true, sticker,
         true},
        {"sticker out of its folder",
         custom(R"({"type":3,"data":{"catalog":"../../..","chartlet":"home/x/secret"}})"), true,
         unsupported, false},
        {"sticker name climbing out",
         custom(R"({"type":3,"data":{"catalog":"ajmd","chartlet":"../../../secret"}})"), true,
         unsupported, false},
        {"sticker with a drive", custom(R"({"type":3,"data":{"catalog":"C:","chartlet":"x"}})"),
         true, unsupported, false},
        {"104", custom(R"({"type":104,"data":{"msg":"a gift"}})"), true, "a gift", false},
        {"105", custom(R"({"type":105,"data":{"msg":"b"}})"), true, "b", false},
        {"114 as text", custom(R"({"type":"114","data":{"msg":"c"}})"), true, "c", false},
        {"104 without data", custom(R"({"type":104})"), true, "", false},
        {"7", custom(R"({"type":7,"data":{"msg":"x"}})"), true, unsupported, false},
        {"no type", custom(R"({"data":{"msg":"x"}})"), true, unsupported, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both outputs are preset to values a shown case must overwrite; for cases that are not
        // shown they are left unchecked.
        QString text = QStringLiteral("untouched");
        bool isSticker = true;
        ASSERT_EQ(SessionPresenter::bubbleContent(c.message, &text, &isSticker), c.shown);
        if (c.shown) {
            EXPECT_EQ(text, c.text);
            EXPECT_EQ(isSticker, c.isSticker);
        }
    }
}

class SessionPresenterTest : public ChatFixture {
protected:
    // A message of bob's as the runtime delivers it.
    ChatMessage fromBob(const char* id, const QJsonObject& extra) {
        // The fixture's incoming message is round-tripped through its compact JSON text, so
        // ChatMessage reads the keys in the form the runtime delivers; keys in extra then replace
        // those of the same name.
        QJsonObject json =
            QJsonDocument::fromJson(compact(incoming(id, "bob", "x")).toUtf8()).object();
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            json.insert(it.key(), it.value());
        }
        return ChatMessage(json);
    }
    SessionPresenter* presenter() { return ImManager::ins()->presenter(); }
};

TEST_F(SessionPresenterTest, MessagesNotShownAddNothingToAnyPage) {
    open("bob");
    // Messages that bubbleContent rejects add no row to the page, whatever the second argument.
    presenter()->addMessage(fromBob("a", {{"msg_type", 100}, {"msg_attach", "not json"}}), true);
    presenter()->addMessage(fromBob("b", {{"msg_type", 100}, {"msg_attach", R"({"type":600})"}}),
                            true);
    presenter()->addMessage(fromBob("c", {{"msg_type", 100}, {"msg_attach", R"({"type":"600"})"}}),
                            false);
    EXPECT_EQ(page("bob")->findChild<QListWidget*>()->count(), 0);
}

TEST_F(SessionPresenterTest, CustomMessagesReachTheirBubbles) {
    open("bob");
    // Through the runtime: a sticker, a text-carrying type and an unknown one.
    Json::Value sticker = incoming("s", "bob", "");
    // Sent through receive and settle, so these go the whole way through the runtime, and the
    // bubbles appear in the order received.
    sticker["msg_type"] = 100;
    sticker["msg_attach"] = R"({"type":3,"data":{"catalog":"lt","chartlet":"lt002"}})";
    Json::Value gift = incoming("g", "bob", "");
    gift["msg_type"] = 100;
    gift["msg_attach"] = R"({"type":104,"data":{"msg":"送你一朵花"}})";
    Json::Value unknown = incoming("u", "bob", "");
    unknown["msg_type"] = 100;
    unknown["msg_attach"] = R"({"type":7,"data":{"msg":"x"}})";
    Json::Value other = incoming("o", "bob", "a picture");
    other["msg_type"] = 1;
    receive(sticker);
    receive(gift);
    receive(unknown);
    receive(other);
    settle();

    const auto shown = bubbles("bob");
    ASSERT_EQ(shown.size(), 4);
    EXPECT_TRUE(shown[0].sticker);
    EXPECT_EQ(shown[1].text, QStringLiteral("送你一朵花"));
    EXPECT_EQ(shown[2].text, QStringLiteral("暂不支持的消息，请在手机上查看"));
    EXPECT_EQ(shown[3].text, QStringLiteral("暂不支持的消息，请在手机上查看"));
    // The sticker bubble shows the sticker's image at its own size.
    const QImage expected(stickerPath("lt", "lt002"));
    ASSERT_FALSE(expected.isNull());
    QListWidget* list = page("bob")->findChild<QListWidget*>();
    bool found = false;
    // Searches every label of every row for a pixmap equal to the sticker file; both images are
    // converted to ARGB32 first, so a different pixel format alone does not fail the comparison.
    for (int i = 0; i < list->count(); ++i) {
        for (QLabel* label : list->itemWidget(list->item(i))->findChildren<QLabel*>()) {
            const QPixmap pixmap = label->pixmap(Qt::ReturnByValue);
            found = found || (!pixmap.isNull() && pixmap.size() == expected.size() &&
                              pixmap.toImage().convertToFormat(QImage::Format_ARGB32) ==
                                  expected.convertToFormat(QImage::Format_ARGB32));
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(SessionPresenterTest, SenderUidComesFromTheExtension) {
    // The page learns the peer's user id from the first incoming message that
    // carries one.
    VEKIM::ins()->openSession("", "bob", "Bob", "", "u-me", "me", "", true);
    VEKIM::ins()->openSession("", "carol", "Carol", "", "u-me", "me", "", true);
    // Neither message yields a uid, one from unparsable server_ext and one from an object without
    // "uid", yet both are still shown on the page.
    presenter()->addMessage(fromBob("a", {{"server_ext", "{not json"}}), true);
    presenter()->addMessage(fromBob("b", {{"server_ext", R"({"name":"no uid"})"}}), true);
    EXPECT_EQ(page("bob")->peerUid, QString());
    EXPECT_EQ(page("bob")->findChild<QListWidget*>()->count() > 0, true);

    ChatMessage fromCarol = fromBob("c", {{"server_ext", R"({"uid":"u-carol"})"}});
    // Changing fromId to carol sends the message to carol's page, which takes its peer uid from
    // server_ext.
    fromCarol.fromId = "carol";
    presenter()->addMessage(fromCarol, true);
    EXPECT_EQ(page("carol")->peerUid, "u-carol");
}

TEST_F(SessionPresenterTest, TimeTextIsTheLocalMinuteOfTheMessage) {
    open("bob");
    const qint64 time = 1700000000000;  // whatever the local zone makes of it
    presenter()->addMessage(fromBob("a", {{"time", double(time)}}), true);
    // The expected text uses the same local-time format, so the check holds in any time zone.
    const QString expected = QDateTime::fromMSecsSinceEpoch(time).toString("MM-dd hh:mm");
    bool separator = false;
    for (QLabel* label : page("bob")->findChildren<QLabel*>()) {
        separator = separator || label->text() == expected;
    }
    EXPECT_TRUE(separator);
}

TEST_F(SessionPresenterTest, HomePageRequestsReachTheSignal) {
    open("bob");
    QStringList asked;
    QObject::connect(presenter(), &SessionPresenter::sig_showHomePage,
                     [&asked](QString uid) { asked << uid; });
    // The uid reaches sig_showHomePage exactly as given, the empty one included.
    presenter()->showHomePage("u-9");
    presenter()->showHomePage("");
    EXPECT_EQ(asked, (QStringList{"u-9", ""}));
    EXPECT_TRUE(presenter()->isCurrentSession("bob"));
    EXPECT_FALSE(presenter()->isCurrentSession("carol"));
    EXPECT_TRUE(presenter()->hasSession("bob"));
    EXPECT_FALSE(presenter()->hasSession("carol"));
}

}  // namespace
