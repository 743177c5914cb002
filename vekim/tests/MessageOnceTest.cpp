// A message reaches its chat page twice when the runtime has already logged it
// but its notification has not yet been handled as the chat opens: once in the
// history answer and once as a new message, in either order. The user's own
// message comes back the same way when the runtime echoes it. Each time the
// page shows it once, in the order of the messages' times, and its receipt
// goes out once. A message is the same only with the same client message id,
// sender, content and time: another message under an id already used (a
// faulty or hostile peer's) shows all the same, with a receipt of its own.
#include <QListWidget>
#include <QTest>
#include <QTextEdit>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ChatFixture.h"
#include "ChatPage.h"
#include "ImManager.h"

namespace {

const char kPeer[] = "once-bob";
const char kOther[] = "once-carol";

class MessageOnce : public ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // A window, so that what arrives is not dropped.
        open(kOther);
        settle();
        ctl.reset();
    }

    // A message of the peer at `time`.
    static Json::Value fromPeer(const std::string& id, std::int64_t time) {
        Json::Value message = incoming(id, kPeer, "text " + id);
        message["time"] = Json::Int64(time);
        return message;
    }
    // The runtime answers the next history query with `messages`, newest
    // first, as its log would.
    void answerHistoryWith(const std::vector<Json::Value>& messages) {
        Json::Value answer;
        answer["count"] = static_cast<int>(messages.size());
        answer["source"] = 0;
        answer["content"] = Json::Value(Json::arrayValue);
        for (const Json::Value& message : messages) {
            answer["content"].append(message);
        }
        Json::Value reply;
        reply["code"] = 200;
        reply["json"] = answer;
        Json::Value script;
        script["replies"].append(reply);
        ctl.script("nim_msglog_query_msg_async", script);
    }
    // What the runtime delivered waits in Qt's queue; nothing has handled it.
    void leaveQueued() { ASSERT_TRUE(ctl.waitIdle()); }

    QStringList shownIds(const QString& account) const {
        QStringList ids;
        for (const auto& bubble : bubbles(account)) {
            ids << bubble.clientMsgId;
        }
        return ids;
    }
    int rowsOn(const QString& account) const {
        ChatPage* chat = page(account);
        return chat ? chat->findChild<QListWidget*>()->count() : -1;
    }
};

// Local times a minute apart: each message under a time line of its own.
const std::int64_t kEarlier = 1700000000000;
const std::int64_t kLater = kEarlier + 60000;

struct Meeting {
    const char* name;
    // The history answer is handled before the message's notification.
    bool historyFirst;
    // The user has moved on to another chat when both are handled: the
    // receipt is not due on arrival, only with the history.
    bool movedOn;
};

void PrintTo(const Meeting& meeting, std::ostream* out) {
    *out << meeting.name;
}

class MessageOnceMeeting : public MessageOnce, public ::testing::WithParamInterface<Meeting> {};

TEST_P(MessageOnceMeeting, HistoryAndNotificationShowTheMessageOnceWithOneReceipt) {
    const Meeting meeting = GetParam();
    const Json::Value older = fromPeer("once-1", kEarlier);
    const Json::Value message = fromPeer("once-2", kLater);
    // Messages without a client message id are never taken for one another.
    const Json::Value historyWithoutId = fromPeer("", kEarlier);
    const Json::Value liveWithoutId = fromPeer("", kLater);

    if (meeting.historyFirst) {
        answerHistoryWith({message, historyWithoutId, older});
        open(kPeer);
        if (meeting.movedOn) {
            open(kOther);
        }
        settle();
        receive(message);
        receive(liveWithoutId);
        settle();
    } else {
        // The log holds the older message, handled while the peer had no page.
        receive(older);
        settle();
        receive(message);
        leaveQueued();
        open(kPeer);
        if (meeting.movedOn) {
            open(kOther);
        }
        settle();
    }

    // Where each first came: history above, what arrived new below it.
    const QStringList expected = meeting.historyFirst ? QStringList{"once-1", "", "once-2", ""}
                                                      : QStringList{"once-1", "once-2"};
    EXPECT_EQ(shownIds(kPeer), expected);
    // One time line for each minute.
    EXPECT_EQ(rowsOn(kPeer), expected.size() + 2);
    EXPECT_EQ(receiptIds().count("once-2"), 1);
    EXPECT_EQ(receiptIds().count("once-1"), 1);
    // Kept for the receipts sent when the user looks at the chat again, as
    // every message received while the window exists.
    bool kept = false;
    for (const QString& text : ImManager::ins()->receivedIn(kPeer)) {
        kept = kept || parse(text)["client_msg_id"].asString() == "once-2";
    }
    EXPECT_TRUE(kept);
}

INSTANTIATE_TEST_SUITE_P(Orders, MessageOnceMeeting,
                         ::testing::Values(Meeting{"NotificationFirst", false, false},
                                           Meeting{"NotificationFirstOnAnotherChat", false, true},
                                           Meeting{"HistoryFirst", true, false},
                                           Meeting{"HistoryFirstOnAnotherChat", true, true}),
                         [](const ::testing::TestParamInfo<Meeting>& info) {
                             return info.param.name;
                         });

// Three messages a minute apart, all in the history answer; the middle one's
// notification is handled before the answer, the newest one's after it.
TEST_F(MessageOnce, MessagesArrivingWhileTheChatOpensStandInTheOrderOfTheirTimes) {
    const Json::Value first = fromPeer("order-1", kEarlier);
    const Json::Value second = fromPeer("order-2", kLater);
    const Json::Value third = fromPeer("order-3", kLater + 60000);
    receive(second);
    leaveQueued();
    answerHistoryWith({third, second, first});
    open(kPeer);
    settle();
    receive(third);
    settle();

    EXPECT_EQ(shownIds(kPeer).join(' ').toStdString(), "order-1 order-2 order-3");
    // One time line above each: every message has a minute of its own.
    EXPECT_EQ(rowsOn(kPeer), 6);
    EXPECT_EQ(receiptIds().count("order-1"), 1);
    EXPECT_EQ(receiptIds().count("order-2"), 1);
    EXPECT_EQ(receiptIds().count("order-3"), 1);
}

// Two deliveries under one client message id, to the chat shown.
struct Reuse {
    const char* name;
    // How the second one differs from the first: "" not at all (the same
    // message delivered twice), else "text", "time" or "sticker".
    const char* differs;
    // Where each comes: in the history answer, or as new afterwards.
    bool firstInHistory;
    bool secondInHistory;
};

void PrintTo(const Reuse& reuse, std::ostream* out) {
    *out << reuse.name;
}

class MessageOnceReuse : public MessageOnce, public ::testing::WithParamInterface<Reuse> {};

TEST_P(MessageOnceReuse, EveryOtherMessageUnderAnIdShowsWithAReceiptOfItsOwn) {
    const Reuse reuse = GetParam();
    const std::string differs = reuse.differs;
    const Json::Value first = fromPeer("reused", kEarlier);
    Json::Value second = first;
    if (differs == "text") {
        second["msg_body"] = "another text";
    } else if (differs == "time") {
        second["time"] = Json::Int64(kLater);
    } else if (differs == "sticker") {
        second["msg_type"] = 100;
        second["msg_attach"] = R"({"type":3,"data":{"catalog":"ajmd","chartlet":"ajmd_01"}})";
    }
    // The history answer lists the newer one first, as the log does.
    const std::vector<std::pair<Json::Value, bool>> deliveries = {{first, reuse.firstInHistory},
                                                                  {second, reuse.secondInHistory}};
    std::vector<Json::Value> history;
    for (auto it = deliveries.rbegin(); it != deliveries.rend(); ++it) {
        if (it->second) {
            history.push_back(it->first);
        }
    }
    answerHistoryWith(history);
    open(kPeer);
    settle();
    for (const auto& delivery : deliveries) {
        if (!delivery.second) {
            receive(delivery.first);
            settle();
        }
    }

    const int messages = differs.empty() ? 1 : 2;
    const std::string ids = messages == 1 ? "reused" : "reused reused";
    EXPECT_EQ(shownIds(kPeer).join(' ').toStdString(), ids);
    EXPECT_EQ(receiptIds().join(' ').toStdString(), ids);
    if (differs == "sticker") {
        const auto shown = bubbles(kPeer);
        ASSERT_EQ(shown.size(), 2);
        EXPECT_FALSE(shown[0].sticker);
        EXPECT_TRUE(shown[1].sticker);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Deliveries, MessageOnceReuse,
    ::testing::Values(Reuse{"SameMessageTwiceAsNew", "", false, false},
                      Reuse{"SameMessageInHistoryAndAsNew", "", true, false},
                      Reuse{"OtherTextAsNew", "text", false, false},
                      Reuse{"OtherTimeAsNew", "time", false, false},
                      Reuse{"StickerAsNew", "sticker", false, false},
                      Reuse{"OtherTextInHistory", "text", true, true},
                      Reuse{"OtherTimeInHistory", "time", true, true},
                      Reuse{"OtherTextInHistoryThenAsNew", "text", true, false},
                      Reuse{"OtherTimeAsNewThenInHistory", "time", false, true}),
    [](const ::testing::TestParamInfo<Reuse>& info) { return info.param.name; });

TEST_F(MessageOnce, APeerMessageUnderTheIdOfTheUsersOwnShowsWithItsReceipt) {
    open(kPeer);
    settle();
    QTest::keyClicks(textBox(), "hello");
    QTest::keyClick(textBox(), Qt::Key_Return);
    ASSERT_EQ(sent().size(), 1u);
    const std::string id = sent()[0]["client_msg_id"].asString();
    settle();
    // The peer answers under the id of the user's message, even with its text.
    receive(incoming(id, kPeer, "hello"));
    settle();
    const auto shown = bubbles(kPeer);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_FALSE(shown[0].peer);
    EXPECT_TRUE(shown[1].peer);
    EXPECT_EQ(shown[1].clientMsgId.toStdString(), id);
    EXPECT_EQ(receiptIds(), QStringList{QString::fromStdString(id)});
}

TEST_F(MessageOnce, TheUsersOwnMessageEchoedByTheRuntimeShowsOnce) {
    open(kPeer);
    settle();
    QTest::keyClicks(textBox(), "hello");
    QTest::keyClick(textBox(), Qt::Key_Return);
    ASSERT_EQ(sent().size(), 1u);
    const std::string id = sent()[0]["client_msg_id"].asString();
    settle();
    // The runtime hands the message back as received, as it does for a
    // message sent from another of the user's devices.
    receive(incoming(id, "me", "hello", kPeer));
    settle();
    const auto shown = bubbles(kPeer);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].clientMsgId.toStdString(), id);
    EXPECT_FALSE(shown[0].peer);
    EXPECT_EQ(shown[0].text, "hello");
    // As for any message received in the chat shown: one receipt.
    EXPECT_EQ(receiptIds(), QStringList{QString::fromStdString(id)});
}

}  // namespace
