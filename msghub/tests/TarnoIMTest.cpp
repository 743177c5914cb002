// The hub that keeps private messaging in this process, on the real IM facade
// over the stand-in runtime: it routes as MsgHub does in the server role of the
// socket, with nothing ever going to or coming from another process.
#include <gtest/gtest.h>
#include <json/json.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QTest>

#include <map>

#include <talkglue/INimClient.h>
#include <talkglue/NimHelper.h>

#include "HubEvents.h"
#include "JsonValueOf.h"
#include "LoginCache.h"
#include "NimControl.h"
#include "PeerProcess.h"
#include "TarnoIM.h"

namespace {

// Tests a hub singleton that turns IM facade and runtime events into messageNotify signals and
// sends its requests to a runtime that NimControl records and can fire callbacks from. Each
// fixture test stores two users in LoginCache and initializes the hub. It then clears ctl's
// record, so only the test's own calls are counted. At teardown the client is cleaned up between
// two waits for idle. The tests check the meta-object layout, event-to-notification routing, the
// runtime functions each request reaches and in what order, the server_ext carried by sent
// messages, and the login lifecycle.
UserInfo sender() {
    UserInfo user;
    user.token = "tok-3c";
    user.uid = "u-300";
    user.userId = "300";
    user.avatar = "https://img.example/300.png";
    user.name = "Tam 谭";
    user.diamond_vip_level_v2 = "0";
    user.gender = 2;
    return user;
}

// Lets assertions index the JSON text the hub emits or the runtime receives as a Json::Value.
Json::Value parse(const QString& text) {
    return jsonValueOf(text);
}

// The hub is one process-wide instance shared by every test, so SetUp must bring it back to a
// known state each time.
class TarnoHub : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ctl.loaded());
        ctl.reset();
        LoginCache::ins()->setUserInfo(sender());
        // The paired process's user must never show in this hub's messages.
        UserInfo paired;
        paired.token = "tok-paired";
        paired.uid = "u-paired";
        paired.name = "Paired";
        LoginCache::ins()->setUserInfo(paired, false);
        ASSERT_TRUE(hub->initNIM("tarno-key"));
        // Cleared a second time so anything initNIM asked of the runtime does not show in
        // functions(); RequestsRunOnTheRuntime expects exactly its own seven names.
        ctl.reset();
    }

    void TearDown() override {
        // Waits before cleanup so queued runtime work finishes first, and again after so cleanup's
        // own callbacks do not reach the next test.
        settle();
        QNIM::insIMClient()->cleanup();
        settle();
    }

    void settle() {
        ctl.waitIdle();
        // After the runtime is idle, the short wait lets Qt's event loop deliver signals that were
        // queued across threads.
        QTest::qWait(20);
    }

    TarnoIM* hub = TarnoIM::ins();
    NimControl ctl;
    // Declared after hub, so the hub exists when HubEvents is built on it.
    HubEvents events{hub};
};

TEST(TarnoIMContract, MetaMethodsInTheirOrder) {
    const QMetaObject& meta = TarnoIM::staticMetaObject;
    EXPECT_STREQ(meta.className(), "TarnoIM");
    EXPECT_EQ(meta.superClass(), &QObject::staticMetaObject);
    // The difference counts only the methods TarnoIM adds above QObject: one signal, then one
    // private slot.
    ASSERT_EQ(meta.methodCount() - meta.methodOffset(), 2);
    const QMetaMethod signal = meta.method(meta.methodOffset());
    EXPECT_EQ(signal.methodSignature(), QByteArray("messageNotify(IMNotify,QString,bool)"));
    EXPECT_EQ(signal.methodType(), QMetaMethod::Signal);
    EXPECT_EQ(signal.parameterNames(), (QList<QByteArray>{"notify", "data", "isCrossProc"}));
    const QMetaMethod slot = meta.method(meta.methodOffset() + 1);
    EXPECT_EQ(slot.methodSignature(),
              QByteArray("onNIMClientNotify(QNIM::NIMNotification,QString)"));
    EXPECT_EQ(slot.methodType(), QMetaMethod::Slot);
    EXPECT_EQ(slot.access(), QMetaMethod::Private);
    EXPECT_EQ(TarnoIM::ins(), TarnoIM::ins());
}

// Every event of the facade, as its signal brings it: the message events and
// the kick-out are emitted, never as coming from another process.
TEST_F(TarnoHub, EventsOfTheFacadeBecomeNotifications) {
    // Maps a facade event number to the IMNotify value it must produce; for example, event 9 with
    // data {"event":9} must give one notification 7 carrying that same text with isCrossProc
    // false. Numbers from 0 to 28 that are missing from the map must produce nothing.
    const std::map<int, int> routes = {{9, 7},  {10, 5}, {11, 6}, {12, 0},
                                       {13, 1}, {14, 2}, {15, 8}, {16, 3}};
    for (int event = 0; event <= 28; ++event) {
        SCOPED_TRACE("event " + std::to_string(event));
        events.clear();
        const QString data = QStringLiteral(R"({"event":%1})").arg(event);
        ASSERT_TRUE(deliverEvent(hub, event, data));
        std::vector<HubEvent> expected;
        const auto route = routes.find(event);
        if (route != routes.end()) {
            expected.push_back(HubEvent{route->second, data, false});
        }
        EXPECT_EQ(events.list(), expected);
    }
    // Logged in asks nothing of the runtime here.
    settle();
    // Delivering any of these events called no runtime function.
    EXPECT_TRUE(ctl.functions().empty());
}

TEST_F(TarnoHub, EventsOfTheRuntimeArriveOnTheHubsThread) {
    Json::Value kick;
    kick["json"]["client_type"] = 2;
    kick["json"]["reason_code"] = 1;
    ASSERT_TRUE(ctl.fire("nim_client_reg_kickout_cb", kick));
    const QString id = hub->sendTextMsg("acc-b", "u-200", "Bob", "", "hello");
    // Waits for both notifications, then settles and checks the size, so a third one arriving late
    // would fail the test.
    ASSERT_TRUE(events.waitFor(2));
    settle();
    ASSERT_EQ(events.list().size(), 2u);
    EXPECT_EQ(events.list()[0], (HubEvent{IMNotify::KickedOut, "", false}));
    EXPECT_EQ(events.list()[1].notify, IMNotify::SendAck);
    EXPECT_FALSE(events.list()[1].crossProc);
    EXPECT_EQ(parse(events.list()[1].data)["msg_id_"].asString(), id.toStdString());
    // The ack's msg_id_ must match the id sendTextMsg returned, which ties this ack to that send.
    EXPECT_EQ(parse(events.list()[1].data)["rescode_"].asInt(), 200);
}

TEST_F(TarnoHub, RequestsRunOnTheRuntime) {
    hub->querySessionList();
    hub->querySessionMsg("acc-b");
    hub->querySingleMsg("{m-1}");
    hub->queryMsgReadedState(R"({"client_msg_id":"m-2"})");
    hub->sendMsgReceipt(R"({"client_msg_id":"m-3","from_id":"acc-b"})");
    hub->resetUnreadCount("acc-c");
    settle();
    // Six requests produce seven names; the last two both follow resetUnreadCount in this order.
    EXPECT_EQ(ctl.functions(), (std::vector<std::string>{
                                   "nim_session_query_all_recent_session_async",
                                   "nim_msglog_query_msg_async",
                                   "nim_msglog_query_msg_by_id_async",
                                   "nim_msglog_query_be_readed",
                                   "nim_msglog_send_receipt_async",
                                   "nim_session_set_unread_count_zero_async",
                                   "nim_msglog_batch_status_read_async",
                               }));
    // calls(name) holds one entry per call, and [0][0] is the first call's first argument.
    EXPECT_EQ(ctl.calls("nim_msglog_query_msg_async")[0][0].asString(), "acc-b");
    EXPECT_EQ(ctl.calls("nim_msglog_query_msg_by_id_async")[0][0].asString(), "{m-1}");
}

TEST_F(TarnoHub, MessagesCarryTheExtensionOfBothUsers) {
    const QString text =
        hub->sendTextMsg("acc-b", "u-200", "Bob", "https://img.example/200.png", "one");
    const QString sticker = hub->sendSticker("acc-c", "u-400", "Cleo 克", "", "ajmd", "ajmd010");
    settle();
    const Json::Value sent = ctl.calls("nim_talk_send_msg");
    ASSERT_EQ(sent.size(), 2u);
    struct Expect {
        QString id;
        int msgType;
        const char* toUid;
        const char* nameTo;
        const char* avatarTo;
    };
    const Expect expects[] = {{text, 0, "u-200", "Bob", "https://img.example/200.png"},
                              {sticker, 100, "u-400", "Cleo 克", ""}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // The first argument of each send is the message as JSON text, parsed here a second time.
        const Json::Value message = parse(QString::fromStdString(sent[i][0].asString()));
        EXPECT_EQ(message["client_msg_id"].asString(), expects[i].id.toStdString());
        EXPECT_EQ(message["msg_type"].asInt(), expects[i].msgType);
        // server_ext is itself JSON inside a string: the sender's LoginCache fields, hideReadState
        // "0", and the recipient fields passed to this particular send.
        const QJsonObject ext =
            QJsonDocument::fromJson(QByteArray::fromStdString(message["server_ext"].asString()))
                .object();
        EXPECT_EQ(ext, (QJsonObject{{"token", "tok-3c"},
                                    {"uid", "u-300"},
                                    {"userId", "300"},
                                    {"avatar", "https://img.example/300.png"},
                                    {"name", "Tam 谭"},
                                    {"gender", 2},
                                    {"hideReadState", "0"},
                                    {"diamond_vip_level_v2", "0"},
                                    {"toUid", expects[i].toUid},
                                    {"nameTo", expects[i].nameTo},
                                    {"avatarTo", expects[i].avatarTo}}));
    }
}

TEST_F(TarnoHub, LoginOperationsAndQuitDriveTheLocalClient) {
    hub->login("acc-a");
    // Login reaches the runtime asynchronously, so the test waits for it before relogin to keep
    // the order fixed.
    ASSERT_TRUE(waitUntil([&] { return ctl.count("nim_client_login") == 1; }));
    settle();
    hub->relogin();
    settle();
    hub->logout();
    settle();
    hub->quit();
    settle();
    // Logout is recorded twice, once for logout() and once from quit(), which ends with cleanup.
    EXPECT_EQ(ctl.functions(), (std::vector<std::string>{"nim_client_login", "nim_client_relogin",
                                                         "nim_client_logout", "nim_client_logout",
                                                         "nim_client_cleanup"}));
    EXPECT_EQ(ctl.calls("nim_client_login")[0][1].asString(), "acc-a");
    for (const HubEvent& e : events.list()) {
        EXPECT_FALSE(e.crossProc);
    }
}

}  // namespace
