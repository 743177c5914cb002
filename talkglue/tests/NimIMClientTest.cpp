// The IM client facade: the object, start-up, the login state machine and the
// link events, driven against the stand-in runtime loaded from disk.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMetaMethod>
#include <QMetaType>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>

#include <atomic>

#include "FacadeFixture.h"
#include "INimClient.h"
#include "NIMNotification.h"
#include "NimIMClient.h"
#include "sdk/SDKInstance.h"

namespace {

using QNIM::NimIMClient;

// The numbering is shared with the hub and the chat room.
static_assert(sizeof(QNIM::NIMNotification) == 4);
// Login and link events take 0 to 9. The static_asserts fix the numbers that every listener of the
// shared enum depends on.
static_assert(QNIM::LoggingIn == 0 && QNIM::LoggedOut == 1 && QNIM::OtherClientsOnline == 2 &&
              QNIM::LoggedIn == 3 && QNIM::ReloginRetrying == 4 && QNIM::ReloginFailed == 5 &&
              QNIM::LoginFailed == 6 && QNIM::LoginCancelled == 7 && QNIM::Disconnected == 8 &&
              QNIM::KickedOut == 9);
// Messaging notifications follow on from 10 to 17.
static_assert(QNIM::SendAck == 10 && QNIM::MsgReceived == 11 && QNIM::RecentSessions == 12 &&
              QNIM::MsgById == 13 && QNIM::SessionHistory == 14 && QNIM::ReadStatusChanged == 15 &&
              QNIM::MsgReadState == 16 && QNIM::SysMsgReceived == 17);
// Chat-room notifications come next; these assertions pin 18 to 26 and 28.
static_assert(QNIM::RoomMsgReceived == 18 && QNIM::RoomSendAck == 19 && QNIM::RoomEnterData == 20 &&
              QNIM::RoomEntered == 21 && QNIM::RoomExited == 22 && QNIM::RoomNotification == 23 &&
              QNIM::RoomLinkCondition == 24 && QNIM::RoomMembersType0 == 25 &&
              QNIM::RoomMembersType1 == 26 && QNIM::RoomMembersByIds == 28);

// One entry of other_clients_pres: an account, a client type and a device id.
Json::Value otherClient(const std::string& device) {
    Json::Value v;
    v["app_account"] = "acc";
    v["client_type"] = 4;
    v["device_id"] = device;
    return v;
}

// A login result in the runtime's form. The step and the relogin flag choose how the client
// reacts, and `others` adds that many other-client entries.
Json::Value loginResult(int code, int step, bool relogin = false, int others = 0) {
    Json::Value v;
    v["err_code"] = code;
    v["login_step"] = step;
    v["relogin"] = relogin;
    v["other_clients_pres"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < others; ++i) {
        v["other_clients_pres"].append(otherClient("dev-" + std::to_string(i)));
    }
    return v;
}

TEST(NimIMClientObjectTest, OneObjectWithOneSignalKnownToQueuedReceivers) {
    // Every accessor must return the same single client, and no QObject parent owns it.
    QNIM::INimClient* client = QNIM::insIMClient();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client, QNIM::insIMClient());
    EXPECT_EQ(client, NimIMClient::ins());
    EXPECT_EQ(client->parent(), nullptr);

    // The enum is registered under its bare name, so queued connections across threads can carry
    // it by value.
    const int type = QMetaType::type("NIMNotification");
    ASSERT_NE(type, QMetaType::UnknownType);
    EXPECT_EQ(type, qMetaTypeId<QNIM::NIMNotification>());
    EXPECT_TRUE(QMetaType::typeFlags(type) & QMetaType::IsEnumeration);
    EXPECT_TRUE(QMetaType::typeFlags(type) & QMetaType::MovableType);
    EXPECT_EQ(QMetaType::sizeOf(type), 4);

    // The interface's only meta-method is the signal; the class adds none.
    const QMetaObject& iface = QNIM::INimClient::staticMetaObject;
    // Counting from the interface's offset leaves only the methods it declares itself, and that is
    // exactly one.
    ASSERT_EQ(iface.methodCount() - iface.methodOffset(), 1);
    const QMetaMethod signal = iface.method(iface.methodOffset());
    EXPECT_EQ(signal.methodType(), QMetaMethod::Signal);
    EXPECT_EQ(QByteArray(signal.methodSignature()), "sig_client(NIMNotification,QString)");
    const QMetaObject* meta = client->metaObject();
    EXPECT_STREQ(meta->className(), "QNIM::NimIMClient");
    EXPECT_EQ(meta->superClass(), &iface);
    // Equal totals show that NimIMClient adds no signals, slots or invokables of its own.
    EXPECT_EQ(meta->methodCount(), iface.methodCount());

    // Receivers connect by the signal's text, as the hub does.
    QSignalSpy spy(client, SIGNAL(sig_client(NIMNotification, QString)));
    EXPECT_TRUE(spy.isValid());
}

class NimIMClientTest : public FacadeFixture {};

TEST_F(NimIMClientTest, InitStartsTheRuntimeWithFixedSettingsThenRegistersInOrder) {
    // Init runs during fixture set-up, so the journal already holds its single call.
    const Json::Value init = ctl.calls("nim_client_init");
    ASSERT_EQ(init.size(), 1u);
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // The runtime gets the writable app data directory, an empty second argument and a settings
    // JSON.
    EXPECT_EQ(init[0][0].asString(), dataDir.toStdString());
    EXPECT_EQ(init[0][1].asString(), "");
    const Json::Value settings = parse(QString::fromStdString(init[0][2].asString()));
    EXPECT_EQ(settings["app_key"].asString(), "app-key");
    const Json::Value& global = settings["global_config"];
    // A fixed database key, the relogin retry limit and sync_session_ack off are the only settings
    // that are set.
    EXPECT_EQ(global["db_encrypt_key"].asString(), "7d557592d2378220311cef66fb072d78");
    EXPECT_EQ(global["login_retry_max_times"].asInt(), 5);
    EXPECT_FALSE(global["sync_session_ack"].asBool());
    // Everything else keeps the record's defaults.
    EXPECT_TRUE(global["preload_attach"].asBool());
    EXPECT_EQ(global["sdk_log_level"].asInt(), 5);

    // After init, every registration in the journal passes an empty extension and a callback flag
    // of true.
    std::vector<std::string> order;
    for (const auto& entry : ctl.journal()) {
        order.push_back(entry["fn"].asString());
        if (order.back() != "nim_client_init") {
            SCOPED_TRACE(order.back());
            EXPECT_EQ(entry["args"][0].asString(), "");  // empty extension
            EXPECT_TRUE(entry["args"][1].asBool());      // a callback
        }
    }
    // The registration order is fixed: client link events first, then talk, message log and system
    // messages.
    const std::vector<std::string> expected = {
        "nim_client_init",
        "nim_client_reg_auto_relogin_cb",
        "nim_client_reg_disconnect_cb",
        "nim_client_reg_multispot_login_notify_cb",
        "nim_client_reg_kickout_other_client_cb",
        "nim_client_reg_kickout_cb",
        "nim_talk_reg_ack_cb",
        "nim_talk_reg_receive_cb",
        "nim_talk_reg_recall_msg_cb",
        "nim_talk_reg_receive_msgs_cb",
        "nim_msglog_reg_status_changed_cb",
        "nim_sysmsg_reg_sysmsg_cb",
    };
    EXPECT_EQ(order, expected);
}

TEST_F(NimIMClientTest, RefusedInitRegistersNothingButKeepsTheKey) {
    // The client is cleaned up and the journal reset, so only the refused init is recorded.
    client->cleanup();
    ctl.reset();
    Json::Value refuse;
    refuse["result"] = false;
    ctl.script("nim_client_init", refuse);
    EXPECT_FALSE(client->init("other-key"));
    const Json::Value journal = ctl.journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0]["fn"].asString(), "nim_client_init");

    // Even a refused init stores the key, and the next login sends it.
    client->login("acc");
    const Json::Value login = ctl.calls("nim_client_login");
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(login[0][0].asString(), "other-key");
}

TEST_F(NimIMClientTest, LoginUsesTheStoredKeyAndTheFixedPassword) {
    // The result is held back so that the state can be seen before it comes.
    ctl.script("nim_client_login", replies({loginResult(200, 3)}, 100));
    client->login("alice");
    // login() sets the logging-in state at once, before the runtime answers.
    EXPECT_EQ(client->loginState(), NimIMClient::kLoggingIn);
    const auto got = settle(2);
    EXPECT_EQ(got, (std::vector<Notification>{note(N::LoggingIn, "logging"), note(N::LoggedIn)}));
    EXPECT_EQ(client->loginState(), NimIMClient::kLoggedIn);
    const Json::Value login = ctl.calls("nim_client_login");
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(login[0][0].asString(), "app-key");
    EXPECT_EQ(login[0][1].asString(), "alice");
    // The password is fixed and does not depend on the account.
    EXPECT_EQ(login[0][2].asString(), "582907");
    EXPECT_EQ(login[0][3].asString(), "");
    EXPECT_TRUE(login[0][4].asBool());
}

TEST_F(NimIMClientTest, LoginResultsMoveTheStateAndTellTheCaller) {
    struct Case {
        const char* name;
        bool cancel;  // cancelLogin right after login, before the result comes
        Json::Value result;
        std::vector<Notification> expected;  // after LoggingIn
        int state;
        int logouts;
    };
    // A failure returns the state to 0 and reports the error code as text. After a cancel, a
    // failure becomes LoginCancelled with its code, while a success is undone by one logout and
    // leaves the cancel-requested state 2. A result marked relogin is handled as a relogin, not as
    // a login failure.
    const Case cases[] = {
        {"success", false, loginResult(200, 3), {note(N::LoggedIn)}, 3, 0},
        {"success with other clients online",
         false,
         loginResult(200, 3, false, 2),
         {note(N::LoggedIn), note(N::OtherClientsOnline)},
         3,
         0},
        {"success at another step", false, loginResult(200, 1), {}, 1, 0},
        {"wrong password", false, loginResult(302, 1), {note(N::LoginFailed, "302")}, 0, 0},
        {"failure at the last step",
         false,
         loginResult(10010, 3),
         {note(N::LoginFailed, "10010")},
         0,
         0},
        {"failure after cancel", true, loginResult(302, 1), {note(N::LoginCancelled, "302")}, 0, 0},
        {"success after cancel is logged out",
         true,
         loginResult(200, 3),
         {note(N::LoggedOut)},
         2,
         1},
        {"relogin result through the login",
         false,
         loginResult(503, 1, true),
         {note(N::ReloginRetrying, "503")},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from idle, and logouts are counted as a difference from here.
        toIdle();
        const int logoutsBefore = ctl.count("nim_client_logout");
        ctl.script("nim_client_login", replies({c.result}, 100));
        client->login("acc");
        if (c.cancel) {
            client->cancelLogin();
        }
        // Every login emits LoggingIn with "logging" first, and the case's own notifications come
        // after it.
        std::vector<Notification> expected = {note(N::LoggingIn, "logging")};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(settle(expected.size()), expected);
        EXPECT_EQ(client->loginState(), c.state);
        EXPECT_EQ(ctl.count("nim_client_logout") - logoutsBefore, c.logouts);
        expectEmittedOnTheRightThreads();
    }
}

TEST_F(NimIMClientTest, CancelBeforeLoginEndsTheNextLoginThereAndTheOneAfterLogsIn) {
    // A cancel with no login running is kept, and the next login consumes it.
    client->cancelLogin();
    EXPECT_EQ(client->loginState(), NimIMClient::kCancelRequested);
    client->login("acc");
    // That login never reaches the runtime: it only reports LoginCancelled, with no data, and
    // returns to idle.
    EXPECT_EQ(client->loginState(), NimIMClient::kIdle);
    EXPECT_EQ(settle(1), (std::vector<Notification>{note(N::LoginCancelled)}));
    EXPECT_EQ(ctl.count("nim_client_login"), 0);

    client->login("acc");
    // The recorder was not cleared, so the earlier LoginCancelled leads this list, followed by an
    // ordinary login.
    EXPECT_EQ(settle(3),
              (std::vector<Notification>{note(N::LoginCancelled), note(N::LoggingIn, "logging"),
                                         note(N::LoggedIn)}));
    EXPECT_EQ(ctl.count("nim_client_login"), 1);
    EXPECT_EQ(client->loginState(), NimIMClient::kLoggedIn);
}

TEST_F(NimIMClientTest, LoginThatSucceedsAfterCancelIsUndoneAndTheNextLoginOnlyCancels) {
    ctl.script("nim_client_login", replies({loginResult(200, 3)}, 100));
    client->login("acc");
    client->cancelLogin();
    EXPECT_EQ(settle(2),
              (std::vector<Notification>{note(N::LoggingIn, "logging"), note(N::LoggedOut)}));
    // After the undone login the state is still cancel-requested, so the cancel stays pending.
    EXPECT_EQ(client->loginState(), NimIMClient::kCancelRequested);
    const Json::Value logout = ctl.calls("nim_client_logout");
    ASSERT_EQ(logout.size(), 1u);
    // The undoing logout passes the same first argument, 3, that every logout in these tests
    // passes.
    EXPECT_EQ(logout[0][0].asInt(), 3);

    recorder->clear();
    client->login("acc");
    // The first login only uses up the pending cancel, and the second one reaches the runtime. The
    // count of 2 includes the undone login.
    client->login("acc");
    EXPECT_EQ(settle(3),
              (std::vector<Notification>{note(N::LoginCancelled), note(N::LoggingIn, "logging"),
                                         note(N::LoggedIn)}));
    EXPECT_EQ(ctl.count("nim_client_login"), 2);
}

TEST_F(NimIMClientTest, ReloginResultsMoveTheStateAndTellTheCaller) {
    struct Case {
        const char* name;
        bool cancelRequested;
        Json::Value result;
        std::vector<Notification> expected;
        int state;
        int logouts;
    };
    // Relogin results come through the registered relogin callback. A pending cancel neither
    // blocks a successful relogin nor changes a failed one.
    const Case cases[] = {
        {"success", false, loginResult(200, 3, true), {note(N::LoggedIn)}, 3, 0},
        {"success while a cancel is pending",
         true,
         loginResult(200, 3, true),
         {note(N::LoggedIn)},
         3,
         0},
        {"success at another step", false, loginResult(200, 1, true), {}, 0, 0},
        {"timed out", false, loginResult(408, 1, true), {note(N::ReloginRetrying, "408")}, 0, 0},
        {"too many attempts",
         false,
         loginResult(415, 1, true),
         {note(N::ReloginRetrying, "415")},
         0,
         0},
        {"service unavailable",
         false,
         loginResult(503, 1, true),
         {note(N::ReloginRetrying, "503")},
         0,
         0},
        {"other device",
         false,
         loginResult(10010, 1, true),
         {note(N::ReloginRetrying, "10010")},
         0,
         0},
        {"wrong password",
         false,
         loginResult(302, 1, true),
         {note(N::ReloginFailed, "302"), note(N::LoggedOut)},
         0,
         1},
        {"wrong password while a cancel is pending",
         true,
         loginResult(302, 1, true),
         {note(N::ReloginFailed, "302"), note(N::LoggedOut)},
         0,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toIdle();
        if (c.cancelRequested) {
            client->cancelLogin();
        }
        const int logoutsBefore = ctl.count("nim_client_logout");
        ASSERT_TRUE(ctl.fire("nim_client_reg_auto_relogin_cb", event(c.result)));
        EXPECT_EQ(settle(c.expected.size()), c.expected);
        EXPECT_EQ(client->loginState(), c.state);
        EXPECT_EQ(ctl.count("nim_client_logout") - logoutsBefore, c.logouts);
        expectEmittedOnTheRightThreads();
    }
}

TEST_F(NimIMClientTest, ReloginAsksTheRuntimeAndLeavesTheStateToTheResult) {
    ctl.script("nim_client_relogin", replies({loginResult(200, 3, true)}, 100));
    // relogin() does not touch the state. Only the delivered result moves it, here to logged in.
    client->relogin();
    EXPECT_EQ(client->loginState(), NimIMClient::kIdle);
    EXPECT_EQ(settle(1), (std::vector<Notification>{note(N::LoggedIn)}));
    EXPECT_EQ(client->loginState(), NimIMClient::kLoggedIn);
    const Json::Value relogin = ctl.calls("nim_client_relogin");
    ASSERT_EQ(relogin.size(), 1u);
    EXPECT_EQ(relogin[0][0].asString(), "");
}

TEST_F(NimIMClientTest, LogoutReportsLoggedOutWhateverTheCodeAndKeepsTheState) {
    // The login is answered at once, so settle(2) covers LoggingIn and LoggedIn.
    client->login("acc");
    settle(2);
    recorder->clear();
    Json::Value failed;
    failed["replies"][0]["code"] = 408;
    failed["replies"][0]["json"]["err_code"] = 408;
    ctl.script("nim_client_logout", failed);
    client->logout();
    client->logout();
    // Each logout emits LoggedOut even though the runtime answered with 408. The logged-in state
    // is kept.
    EXPECT_EQ(settle(2), (std::vector<Notification>{note(N::LoggedOut), note(N::LoggedOut)}));
    EXPECT_EQ(client->loginState(), NimIMClient::kLoggedIn);
    const Json::Value logout = ctl.calls("nim_client_logout");
    ASSERT_EQ(logout.size(), 2u);
    // Logout arguments are 3 and an empty extension.
    EXPECT_EQ(logout[0][0].asInt(), 3);
    EXPECT_EQ(logout[0][1].asString(), "");
}

TEST_F(NimIMClientTest, LinkEvents) {
    Json::Value spotWithOthers;
    spotWithOthers["multi_spot_notiy_type"] = 1;
    spotWithOthers["other_clients_pres"].append(otherClient("dev-1"));
    Json::Value spotGoneButOthersListed = spotWithOthers;
    spotGoneButOthersListed["multi_spot_notiy_type"] = 2;
    Json::Value spotEmpty;
    spotEmpty["multi_spot_notiy_type"] = 1;
    spotEmpty["other_clients_pres"] = Json::Value(Json::arrayValue);
    Json::Value kickout;
    kickout["client_type"] = 2;
    kickout["reason_code"] = 1;
    Json::Value kickOther;
    kickOther["err_code"] = 200;
    kickOther["device_ids"].append("dev-1");

    struct Case {
        const char* name;
        const char* regFn;
        Json::Value json;
        std::vector<Notification> expected;
        int state;  // after a login
        int logouts;
    };
    // Losing the link is reported without a state change. A kick-out reports the event, then
    // LoggedOut, then logs out once and goes idle.
    const Case cases[] = {
        {"link lost", "nim_client_reg_disconnect_cb", "", {note(N::Disconnected)}, 3, 0},
        {"kicked out",
         "nim_client_reg_kickout_cb",
         kickout,
         {note(N::KickedOut), note(N::LoggedOut)},
         0,
         1},
        {"other client online",
         "nim_client_reg_multispot_login_notify_cb",
         spotWithOthers,
         {note(N::OtherClientsOnline)},
         3,
         0},
        {"other clients listed whatever the type",
         "nim_client_reg_multispot_login_notify_cb",
         spotGoneButOthersListed,
         {note(N::OtherClientsOnline)},
         3,
         0},
        {"no other client", "nim_client_reg_multispot_login_notify_cb", spotEmpty, {}, 3, 0},
        {"kick other client result", "nim_client_reg_kickout_other_client_cb", kickOther, {}, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toIdle();
        client->login("acc");
        settle(2);
        recorder->clear();
        const int logoutsBefore = ctl.count("nim_client_logout");
        ASSERT_TRUE(ctl.fire(c.regFn, event(c.json)));
        EXPECT_EQ(settle(c.expected.size()), c.expected);
        EXPECT_EQ(client->loginState(), c.state);
        const Json::Value logouts = ctl.calls("nim_client_logout");
        EXPECT_EQ(static_cast<int>(logouts.size()) - logoutsBefore, c.logouts);
        if (c.logouts) {
            EXPECT_EQ(logouts[logouts.size() - 1][0].asInt(), 3);
        }
        expectEmittedOnTheRightThreads();
    }
}

// A kick-out leaves the client idle and says so before it logs out: a listener
// of notification 9 finds the state 0 and no logout asked yet.
TEST_F(NimIMClientTest, AKickOutIsToldBeforeTheLogout) {
    client->login("acc");
    settle(2);
    recorder->clear();
    const int logoutsBefore = ctl.count("nim_client_logout");
    int logoutsAtNotice = -1;
    int stateAtNotice = -1;
    QObject listener;
    // The direct connection runs the lambda inside the emission, so it sees the state and the
    // logout count at the moment KickedOut is emitted.
    QObject::connect(
        client, &QNIM::INimClient::sig_client, &listener,
        [&](QNIM::NIMNotification code, const QString&) {
            if (code == QNIM::KickedOut) {
                logoutsAtNotice = ctl.count("nim_client_logout");
                stateAtNotice = client->loginState();
            }
        },
        Qt::DirectConnection);
    Json::Value kickout;
    kickout["client_type"] = 2;
    kickout["reason_code"] = 1;
    ASSERT_TRUE(ctl.fire("nim_client_reg_kickout_cb", event(kickout)));
    EXPECT_EQ(settle(2), (std::vector<Notification>{note(N::KickedOut), note(N::LoggedOut)}));
    EXPECT_EQ(stateAtNotice, QNIM::NimIMClient::kIdle);
    EXPECT_EQ(logoutsAtNotice, logoutsBefore);
    EXPECT_EQ(ctl.count("nim_client_logout"), logoutsBefore + 1);
}

TEST_F(NimIMClientTest, CleanupUnloadsTheRuntimeAndSilencesTheClientEvents) {
    client->cleanup();
    // Cleanup passes an empty argument and clears the SDK instance.
    EXPECT_EQ(ctl.count("nim_client_cleanup"), 1);
    EXPECT_EQ(ctl.calls("nim_client_cleanup")[0][0].asString(), "");
    EXPECT_EQ(nim::SDKInstance::Instance(), nullptr);
    for (const char* regFn : {"nim_client_reg_disconnect_cb", "nim_client_reg_kickout_cb",
                              "nim_client_reg_auto_relogin_cb"}) {
        // The return of fire is ignored here, since after cleanup the callbacks may be gone.
        ctl.fire(regFn, event(loginResult(302, 1, true)));
    }
    EXPECT_TRUE(settle().empty());
    // Nothing reaches the runtime until the next init.
    client->login("acc");
    EXPECT_EQ(ctl.count("nim_client_login"), 0);
    EXPECT_EQ(settle(1), (std::vector<Notification>{note(N::LoggingIn, "logging")}));
    // Calling init again brings the runtime back for the fixture's teardown.
    ASSERT_TRUE(client->init("app-key"));
}

// The runtime delivers what is due before its clean-up returns. What it
// delivers then reaches nothing: the client lets its callbacks go before it
// tells the runtime to end, not after.
TEST_F(NimIMClientTest, CleanupLetsTheCallbacksGoBeforeTheRuntimeEnds) {
    // The runtime's thread is held on a link event until the clean-up has
    // reached the runtime, so a kick-out behind it comes while the runtime ends.
    std::atomic<bool> holding{false};
    // A direct connection runs on the runtime's callback thread. It blocks inside the Disconnected
    // emission until cleanup has been called, or 30 seconds pass.
    const QMetaObject::Connection hold = QObject::connect(
        client, &QNIM::INimClient::sig_client, client,
        [this, &holding](QNIM::NIMNotification code, const QString&) {
            if (code != N::Disconnected) {
                return;
            }
            holding = true;
            QElapsedTimer waited;
            waited.start();
            while (ctl.count("nim_client_cleanup") == 0 && !waited.hasExpired(30000)) {
                QThread::msleep(1);
            }
        },
        Qt::DirectConnection);
    ASSERT_TRUE(ctl.fire("nim_client_reg_disconnect_cb"));
    Json::Value kickout;
    kickout["client_type"] = 2;
    kickout["reason_code"] = 1;
    // The kick-out is queued behind the held event and can only run once cleanup has begun.
    ASSERT_TRUE(ctl.fire("nim_client_reg_kickout_cb", event(kickout)));
    QElapsedTimer waited;
    waited.start();
    // Cleanup must not start until the runtime's thread is actually held.
    while (!holding && !waited.hasExpired(30000)) {
        QThread::msleep(1);
    }
    ASSERT_TRUE(holding);
    const size_t before = ctl.functions().size();

    client->cleanup();
    // The hold is removed once cleanup returns, so later notifications are not blocked.
    QObject::disconnect(hold);

    // The kick-out neither logged out nor was told: the clean-up was the last
    // call the runtime had.
    const std::vector<std::string> calls = ctl.functions();
    // Exactly one call follows, cleanup itself, so the kick-out triggered no logout.
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back(), "nim_client_cleanup");
    EXPECT_EQ(ctl.calls("nim_client_cleanup")[0][0].asString(), "");
    // Only the held Disconnected notification gets out, and the kick-out is never reported.
    EXPECT_EQ(settle(1), (std::vector<Notification>{note(N::Disconnected)}));
    ASSERT_TRUE(client->init("app-key"));
}

}  // namespace
