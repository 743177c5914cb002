// The private-chat manager: its interface, and what it makes of every hub
// notification, on the real chain over the stand-in runtime.
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QMetaMethod>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>

#include <cstring>

#include <msghub/MsgHub.h>

#include "ChatFixture.h"
#include "ChatPage.h"
#include "ImManager.h"
#include "SessionForm.h"
#include "SessionPresenter.h"

namespace {

// The byte offset of a virtual function in its class's table of virtual
// functions (the Itanium ABI stores it, plus one, in the member pointer).
template <class F>
std::ptrdiff_t slotOf(F member) {
    std::ptrdiff_t word = 0;
    static_assert(sizeof(member) >= sizeof(word), "member pointer too small");
    std::memcpy(&word, &member, sizeof(word));
    return word - 1;
}

// QObject's last virtual function, reached as a subclass may reach it.
struct QObjectTail : QObject {
    static auto lastVirtual() { return &QObjectTail::disconnectNotify; }
};

TEST(ImManagerContract, InterfaceOperationsSitInTheirFixedSlots) {
    using I = VEKIM::IVekIM;
    const std::ptrdiff_t first = slotOf(&I::init);
    const std::ptrdiff_t step = sizeof(void*);
    // Right after QObject's own virtual functions.
    EXPECT_EQ(first, slotOf(QObjectTail::lastVirtual()) + step);
    EXPECT_EQ(slotOf(&I::release), first + 1 * step);
    EXPECT_EQ(slotOf(&I::openSession), first + 2 * step);
    EXPECT_EQ(slotOf(&I::setHomePageHandler), first + 3 * step);
    EXPECT_EQ(slotOf(&I::reserved), first + 4 * step);
    EXPECT_EQ(slotOf(&I::playRing), first + 5 * step);
    EXPECT_EQ(slotOf(&I::isSessionOpen), first + 6 * step);
    EXPECT_EQ(slotOf(&I::sendReadReceipts), first + 7 * step);
    EXPECT_EQ(slotOf(&I::setSessionValue), first + 8 * step);
}

TEST(ImManagerContract, MetaObjectsAsOtherLibrariesSeeThem) {
    // The interface has no meta-object of its own.
    const QMetaObject& manager = ImManager::staticMetaObject;
    EXPECT_STREQ(manager.className(), "ImManager");
    EXPECT_EQ(manager.superClass(), &QObject::staticMetaObject);
    const int m = manager.methodOffset();
    ASSERT_EQ(manager.methodCount() - m, 2);
    EXPECT_EQ(manager.method(m).methodSignature(), "sig_showUserHomePage(QString)");
    EXPECT_EQ(manager.method(m).methodType(), QMetaMethod::Signal);
    EXPECT_EQ(manager.method(m + 1).methodSignature(), "onMsgHubNotify(IMNotify,QString,bool)");
    EXPECT_EQ(manager.method(m + 1).methodType(), QMetaMethod::Slot);

    const QMetaObject& presenter = SessionPresenter::staticMetaObject;
    EXPECT_STREQ(presenter.className(), "SessionPresenter");
    ASSERT_EQ(presenter.methodCount() - presenter.methodOffset(), 1);
    EXPECT_EQ(presenter.method(presenter.methodOffset()).methodSignature(),
              "sig_showHomePage(QString)");

    const QMetaObject& form = SessionForm::staticMetaObject;
    EXPECT_STREQ(form.className(), "SessionForm");
    const int f = form.methodOffset();
    ASSERT_EQ(form.methodCount() - f, 3);
    EXPECT_EQ(form.method(f).methodSignature(), "onSessionItemClicked(QListWidgetItem*)");
    EXPECT_EQ(form.method(f + 1).methodSignature(), "onCloseSession(QString)");
    EXPECT_EQ(form.method(f + 2).methodSignature(), "onSendSticker(QString,QString)");
    for (int i = f; i < f + 3; ++i) {
        EXPECT_EQ(form.method(i).methodType(), QMetaMethod::Slot);
    }

    EXPECT_EQ(VEKIM::ins(), ImManager::ins());
    EXPECT_EQ(VEKIM::ins(), VEKIM::ins());
}

class ImManagerTest : public ChatFixture {
protected:
    static void notify(IMNotify code, const QString& data, bool crossProc = false) {
        emit MsgHub::ins()->messageNotify(code, data, crossProc);
    }
    // Sends a text on the current page as the user does.
    void type(const QString& text) {
        QTest::keyClicks(textBox(), text);
        QTest::keyClick(textBox(), Qt::Key_Return);
    }
};

TEST_F(ImManagerTest, NotificationsBeforeTheFirstChatAreDropped) {
    receive(incoming("in-1", "early", "early"));
    settle();
    EXPECT_EQ(ImManager::ins()->presenter(), nullptr);
    EXPECT_TRUE(ImManager::ins()->receivedIn("early").isEmpty());
    EXPECT_TRUE(receiptIds().isEmpty());
    EXPECT_FALSE(VEKIM::ins()->isSessionOpen("early"));
    // Nor does anything else create a window.
    VEKIM::ins()->setSessionValue("early", 1);
    VEKIM::ins()->sendReadReceipts("early", false);
    settle();
    EXPECT_EQ(ImManager::ins()->presenter(), nullptr);
    EXPECT_TRUE(receiptIds().isEmpty());
}

TEST_F(ImManagerTest, AHistoryBatchSendsAReceiptAndAReadStateQueryPerMessage) {
    // The runtime's log of the session with bob, before any window: two of
    // bob's messages and one of the user's own (sent from another device).
    Json::Value first = incoming("h-1", "hist", "first");
    first["time"] = Json::Int64(1700000001000);
    Json::Value own = incoming("h-2", "me", "mine", "hist");
    own["time"] = Json::Int64(1700000002000);
    Json::Value last = incoming("h-3", "hist", "last");
    last["time"] = Json::Int64(1700000003000);
    receive(first);
    receive(own);
    receive(last);
    settle();
    EXPECT_TRUE(receiptIds().isEmpty());

    open("hist");
    settle();
    ASSERT_EQ(ctl.count("nim_msglog_query_msg_async"), 1);
    const auto shown = bubbles("hist");
    ASSERT_EQ(shown.size(), 3);
    // Oldest at the top.
    EXPECT_EQ(shown[0].clientMsgId, "h-1");
    EXPECT_EQ(shown[1].clientMsgId, "h-2");
    EXPECT_FALSE(shown[1].peer);
    EXPECT_EQ(shown[2].clientMsgId, "h-3");

    QStringList receipts = receiptIds();
    receipts.sort();
    EXPECT_EQ(receipts, (QStringList{"h-1", "h-2", "h-3"}));
    QStringList queried;
    for (const Json::Value& call : ctl.calls("nim_msglog_query_be_readed")) {
        queried << QString::fromStdString(
            parse(QString::fromStdString(call[0].asString()))["client_msg_id"].asString());
    }
    queried.sort();
    EXPECT_EQ(queried, (QStringList{"h-1", "h-2", "h-3"}));
    // History is not remembered for later receipts.
    EXPECT_TRUE(ImManager::ins()->receivedIn("hist").isEmpty());
}

TEST_F(ImManagerTest, SendReadReceiptsSendsEveryStoredMessageInArrivalOrderEachTime) {
    open("bob");
    // carol has no page; her messages are remembered all the same.
    receive(incoming("c-2", "rr-carol", "b"));
    receive(incoming("c-1", "rr-carol", "a"));
    receive(incoming("c-3", "rr-carol", "c"));
    settle();
    EXPECT_TRUE(receiptIds().isEmpty());
    ASSERT_EQ(ImManager::ins()->receivedIn("rr-carol").size(), 3);

    VEKIM::ins()->sendReadReceipts("rr-carol", false);
    settle();
    EXPECT_EQ(receiptIds(), (QStringList{"c-2", "c-1", "c-3"}));
    VEKIM::ins()->sendReadReceipts("rr-carol", false);
    settle();
    EXPECT_EQ(receiptIds(), (QStringList{"c-2", "c-1", "c-3", "c-2", "c-1", "c-3"}));
    // The texts go out as they were received.
    const Json::Value first = ctl.calls("nim_msglog_send_receipt_async")[0];
    EXPECT_EQ(QString::fromStdString(first[0].asString()),
              ImManager::ins()->receivedIn("rr-carol")[0]);

    // A session without stored messages sends nothing.
    VEKIM::ins()->sendReadReceipts("nobody", false);
    settle();
    EXPECT_EQ(receiptIds().size(), 6);
}

TEST_F(ImManagerTest, ReadStateAnswersMarkOwnMessages) {
    open("bob");
    type("hello");
    settle();
    const auto shown = bubbles("bob");
    ASSERT_EQ(shown.size(), 1);
    ASSERT_EQ(shown[0].mark, "sent");
    const QString id = shown[0].clientMsgId;

    struct Case {
        const char* name;
        QString data;
        const char* mark;
    };
    const QString msg = QStringLiteral(R"({"client_msg_id":"%1","talk_id":"bob"})").arg(id);
    auto state = [](const QString& msgText, bool read) {
        return ChatFixture::compact([&] {
            Json::Value v;
            v["msg"] = msgText.toStdString();
            v["isReaded"] = read;
            return v;
        }());
    };
    const Case cases[] = {
        {"unparsable msg", state("{not json", true), "sent"},
        {"no object at all", QStringLiteral("[1,2]"), "sent"},
        {"not JSON", QStringLiteral("garbage"), "sent"},
        {"another session", state(QString(msg).replace("bob", "carol"), true), "sent"},
        {"not read", state(msg, false), "sent"},
        {"read", state(msg, true), "read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notify(IMNotify::MsgReadState, c.data);
        EXPECT_EQ(bubbles("bob")[0].mark, c.mark);
    }
}

TEST_F(ImManagerTest, SendAcknowledgementsSetTheSendStateAndFailuresShowTheFailedMark) {
    open("bob");
    type("hello");
    settle();
    const QString id = bubbles("bob")[0].clientMsgId;
    // Read first, so that a failed send visibly takes the read mark away.
    notify(
        IMNotify::MsgReadState, compact([&] {
            Json::Value v;
            v["msg"] =
                QStringLiteral(R"({"client_msg_id":"%1","talk_id":"bob"})").arg(id).toStdString();
            v["isReaded"] = true;
            return v;
        }()));
    ASSERT_EQ(bubbles("bob")[0].mark, "read");
    auto ack = [&](int code) {
        return QStringLiteral(R"({"msg_id_":"%1","msg_timetag_":1,"rescode_":%2,"talk_id_":"bob"})")
            .arg(id)
            .arg(code);
    };
    notify(IMNotify::SendAck, ack(200));
    EXPECT_EQ(bubbles("bob")[0].mark, "read");
    // A refused send shows the failed mark, not the one every message starts with.
    notify(IMNotify::SendAck, ack(414));
    EXPECT_EQ(bubbles("bob")[0].mark, "failed");
    notify(IMNotify::SendAck, ack(500));
    EXPECT_EQ(bubbles("bob")[0].mark, "failed");
    // A later success for the same message shows it sent.
    notify(IMNotify::SendAck, ack(200));
    EXPECT_EQ(bubbles("bob")[0].mark, "sent");
}

TEST_F(ImManagerTest, ReadStatusChangesMarkOwnMessagesUpToTheReadTime) {
    open("bob");
    type("one");
    settle();
    ASSERT_EQ(bubbles("bob").size(), 1);
    const qint64 sentAt = QDateTime::currentMSecsSinceEpoch();
    Json::Value change;
    change["status"] = 7;
    change["talk_id"] = "bob";
    // A read time before the message leaves it unread.
    change["msg_timetag"] = Json::Int64(sentAt - 60000);
    Json::Value reply;
    reply["json"].append(change);
    ASSERT_TRUE(ctl.fire("nim_msglog_reg_status_changed_cb", reply));
    settle();
    EXPECT_EQ(bubbles("bob")[0].mark, "sent");

    reply["json"][0]["msg_timetag"] = Json::Int64(sentAt + 1000);
    ASSERT_TRUE(ctl.fire("nim_msglog_reg_status_changed_cb", reply));
    settle();
    EXPECT_EQ(bubbles("bob")[0].mark, "read");
}

TEST_F(ImManagerTest, HomePageHandlerOnlyForAnExistingWindow) {
    QStringList asked;
    VEKIM::ins()->setHomePageHandler([&asked](QString uid) { asked << uid; });
    open("bob");
    ImManager::ins()->presenter()->showHomePage("u-bob");
    EXPECT_TRUE(asked.isEmpty());

    VEKIM::ins()->setHomePageHandler([&asked](QString uid) { asked << uid; });
    // An empty handler is no handler.
    VEKIM::ins()->setHomePageHandler(nullptr);
    ImManager::ins()->presenter()->showHomePage("u-bob");
    EXPECT_EQ(asked, QStringList{"u-bob"});

    // A new window after release is not watched either.
    VEKIM::ins()->release();
    open("bob");
    ImManager::ins()->presenter()->showHomePage("u-bob");
    EXPECT_EQ(asked, QStringList{"u-bob"});
}

TEST_F(ImManagerTest, ReleaseDropsTheWindowAndLaterNotifications) {
    open("gone");
    receive(incoming("in-1", "gone", "kept"));
    settle();
    ASSERT_EQ(ImManager::ins()->receivedIn("gone").size(), 1);
    QPointer<SessionForm> form = window();

    VEKIM::ins()->release();
    // Released from outside the window: gone at once.
    EXPECT_TRUE(form.isNull());
    EXPECT_FALSE(VEKIM::ins()->isSessionOpen("gone"));

    receive(incoming("in-2", "gone", "dropped"));
    settle();
    EXPECT_EQ(ImManager::ins()->receivedIn("gone").size(), 1);
    // What was remembered before stays.
    VEKIM::ins()->sendReadReceipts("gone", false);
    settle();
    EXPECT_EQ(receiptIds(), (QStringList{"in-1", "in-1"}));
}

TEST_F(ImManagerTest, SessionQueriesAndValues) {
    open("bob");
    open("carol");
    EXPECT_TRUE(VEKIM::ins()->isSessionOpen("bob"));
    EXPECT_TRUE(VEKIM::ins()->isSessionOpen("carol"));
    EXPECT_FALSE(VEKIM::ins()->isSessionOpen("dave"));

    VEKIM::ins()->setSessionValue("bob", 3);
    EXPECT_EQ(page("bob")->sessionValue, 3);
    EXPECT_EQ(page("carol")->sessionValue, 0);
    VEKIM::ins()->setSessionValue("nobody", 5);

    // Neither of these does anything the window shows.
    VEKIM::ins()->reserved(7);
    VEKIM::ins()->playRing();
    EXPECT_EQ(window()->currentSessionId(), "carol");
}

TEST_F(ImManagerTest, ABurstIsKeptForReceiptsOnArrivalAndReachesThePageInOrder) {
    open("arr-bob");
    settle();
    QStringList ids;
    for (int i = 0; i < 200; ++i) {
        ids << QStringLiteral("burst-%1").arg(i);
        notify(IMNotify::MsgReceived,
               compact(incoming(ids.last().toStdString(), "arr-bob", "text")));
    }
    // Kept as each arrives, and the first is on the page at once; the rest
    // may follow over a few turns.
    EXPECT_EQ(ImManager::ins()->receivedIn("arr-bob").size(), 200);
    ASSERT_FALSE(bubbles("arr-bob").isEmpty());
    EXPECT_EQ(bubbles("arr-bob")[0].clientMsgId, "burst-0");
    settle();
    QStringList shown;
    for (const auto& bubble : bubbles("arr-bob")) {
        shown << bubble.clientMsgId;
    }
    EXPECT_EQ(shown, ids);
    // The page is current: one receipt each.
    EXPECT_EQ(receiptIds(), ids);
}

// What a user and a peer see when a burst is spread over turns is what they
// see when every message is handled as it arrives.
class BurstTest : public ImManagerTest {
protected:
    // Messages of `peer` straight from the hub, as many as make a burst that
    // waits for turns.
    QStringList burst(const std::string& peer, int count) {
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            ids << QString::fromStdString(peer + "-burst-" + std::to_string(i));
            notify(IMNotify::MsgReceived, compact(incoming(ids.last().toStdString(), peer, "x")));
        }
        return ids;
    }
    // Lets what the runtime delivered reach the manager, and nothing else run.
    void deliverFromRuntime() {
        ctl.waitIdle();
        QCoreApplication::sendPostedEvents(MsgHub::ins(), QEvent::MetaCall);
    }
    QStringList shownIds(const QString& account) const {
        QStringList ids;
        for (const auto& bubble : bubbles(account)) {
            ids << bubble.clientMsgId;
        }
        return ids;
    }
};

TEST_F(BurstTest, AnAnswerTypedDuringABurstLandsBelowEveryMessageReceivedBeforeIt) {
    open("ans-bob");
    settle();
    const QStringList received = burst("ans-bob", 100);
    ASSERT_TRUE(ImManager::ins()->hasWaitingMessages());
    type("answer");
    settle();
    const QStringList shown = shownIds("ans-bob");
    ASSERT_EQ(shown.size(), 101);
    EXPECT_EQ(shown.mid(0, 100), received);
    EXPECT_EQ(bubbles("ans-bob").last().text, "answer");
    EXPECT_FALSE(bubbles("ans-bob").last().peer);
}

TEST_F(BurstTest, AnAnswerOnAPageWithNothingWaitingIsShownAtOnceDuringABurstOntoAnother) {
    open("now-bob");
    open("now-carol");
    settle();
    burst("now-bob", 100);
    ASSERT_TRUE(ImManager::ins()->hasWaitingMessages());
    type("answer");
    ASSERT_EQ(bubbles("now-carol").size(), 1);
    EXPECT_EQ(bubbles("now-carol")[0].text, "answer");
}

TEST_F(BurstTest, AChatOpenedWhileItsMessagesWaitBehindABurstShowsThemOnceWithOneReceiptEach) {
    open("once-bob");
    settle();
    ctl.reset();
    burst("once-bob", 300);
    // carol's messages come through the runtime, which logs them: they are
    // the history of her chat.
    receive(incoming("c-1", "once-carol", "one"));
    receive(incoming("c-2", "once-carol", "two"));
    deliverFromRuntime();
    ASSERT_EQ(ImManager::ins()->receivedIn("once-carol").size(), 2);
    ASSERT_TRUE(ImManager::ins()->hasWaitingMessages());
    open("once-carol");
    settle();
    QStringList shown = shownIds("once-carol");
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"c-1", "c-2"}));
    QStringList carols = receiptIds().filter(QRegularExpression("^c-"));
    carols.sort();
    EXPECT_EQ(carols, (QStringList{"c-1", "c-2"}));
    // The newest of them: a page holds a bounded number.
    EXPECT_EQ(shownIds("once-bob").size(), qMin(300, ChatPage::kMostBubbles));
}

TEST_F(BurstTest, EveryMessageReceivedWhileTheWindowExistsIsKeptForReceipts) {
    open("kept-bob");
    settle();
    const QStringList received = burst("kept-bob", 500);
    // Released from outside mid-burst, as at quit.
    ASSERT_TRUE(ImManager::ins()->hasWaitingMessages());
    VEKIM::ins()->release();
    settle();
    EXPECT_EQ(ImManager::ins()->receivedIn("kept-bob").size(), 500);

    open("kept-bob");
    settle();
    ctl.reset();
    VEKIM::ins()->sendReadReceipts("kept-bob", false);
    settle();
    EXPECT_EQ(receiptIds(), received);
}

TEST_F(ImManagerTest, IgnoredNotificationsChangeNothing) {
    open("quiet");
    const QString message = compact(incoming("x-1", "quiet", "text"));
    const IMNotify ignored[] = {IMNotify::SessionList, IMNotify::SingleMsg, IMNotify::PeerNotify4,
                                IMNotify::KickedOut};
    for (IMNotify code : ignored) {
        notify(code, message);
        notify(code, QStringLiteral(R"({"content":[%1]})").arg(message));
    }
    settle();
    EXPECT_TRUE(bubbles("quiet").isEmpty());
    EXPECT_TRUE(ImManager::ins()->receivedIn("quiet").isEmpty());
    EXPECT_TRUE(receiptIds().isEmpty());
}

TEST_F(ImManagerTest, CrossProcessNotificationsAnswerTheOtherProcess) {
    // Nobody is paired: the answers to the other process go nowhere, and none
    // of them runs on this process's runtime.
    VEKIM::ins()->openSession("u-bob", "bob", "Bob", "", "u-me", "me", "", false);
    settle();
    ctl.reset();
    const QString history = compact(incoming("r-1", "bob", "from afar"));
    notify(IMNotify::SessionMsgs, QStringLiteral(R"({"content":[%1]})").arg(history), true);
    notify(IMNotify::MsgReceived, compact(incoming("r-2", "bob", "from afar")), true);
    settle();
    EXPECT_EQ(bubbles("bob").size(), 2);
    EXPECT_TRUE(receiptIds().isEmpty());
    EXPECT_EQ(ctl.count("nim_msglog_query_be_readed"), 0);
}

}  // namespace
