// The hub of this process in the server role, while it listens.
#include <gtest/gtest.h>
#include <json/json.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <map>
#include <memory>

#include <talkglue/INimClient.h>
#include <talkglue/NimHelper.h>

#include "HubEvents.h"
#include "HubTables.h"
#include "IPCProxy.h"
#include "ImExt.h"
#include "LoginCache.h"
#include "MsgHub.h"
#include "MsgHubServerRole.h"
#include "NimControl.h"
#include "PeerProcess.h"

namespace {

// Pins the hub's own meta-methods, those past methodOffset and not inherited from QObject, in
// declaration order with signature, kind and access, so string-based connections and queued
// argument types keep matching.
TEST(MsgHubContract, MetaMethodsInTheirOrder) {
    const QMetaObject& meta = MsgHub::staticMetaObject;
    EXPECT_STREQ(meta.className(), "MsgHub");
    struct Method {
        const char* signature;
        QMetaMethod::MethodType type;
        QMetaMethod::Access access;
    };
    const Method expected[] = {
        {"messageNotify(IMNotify,QString,bool)", QMetaMethod::Signal, QMetaMethod::Public},
        {"loginNotify(LoginState)", QMetaMethod::Signal, QMetaMethod::Public},
        {"onNIMClientNotify(QNIM::NIMNotification,QString)", QMetaMethod::Slot,
         QMetaMethod::Private},
        {"onIPCNotify(int,QString)", QMetaMethod::Slot, QMetaMethod::Private},
    };
    // Exactly four own methods: two public signals followed by two private slots.
    ASSERT_EQ(meta.methodCount() - meta.methodOffset(), 4);
    for (int i = 0; i < 4; ++i) {
        const QMetaMethod method = meta.method(meta.methodOffset() + i);
        SCOPED_TRACE(expected[i].signature);
        EXPECT_EQ(method.methodSignature(), QByteArray(expected[i].signature));
        EXPECT_EQ(method.methodType(), expected[i].type);
        EXPECT_EQ(method.access(), expected[i].access);
    }
    // The first signal's parameter names belong to the contract as well.
    EXPECT_EQ(meta.method(meta.methodOffset()).parameterNames(),
              (QList<QByteArray>{"notify", "data", "isCrossProc"}));
    // The chat window connects in this string form.
    EXPECT_EQ(meta.indexOfSignal(QMetaObject::normalizedSignature(
                  "messageNotify(IMNotify, const QString&, bool)")),
              meta.methodOffset());
}

// ins returns the same instance each time, and the IPC proxy is the hub's Qt child, which the
// findChild lookups in other tests rely on.
TEST(MsgHubContract, OneHubPerProcess) {
    EXPECT_EQ(MsgHub::ins(), MsgHub::ins());
    EXPECT_EQ(MsgHub::ins()->ipcProxy()->parent(), MsgHub::ins());
}

// A listener living on another thread gets the signal through a queued connection; the mutex
// guards the vector that this thread and the listener's thread share.
TEST_F(MsgHubServerRole, ListenersOnOtherThreadsGetTheNotifications) {
    QThread thread;
    QObject listener;
    listener.moveToThread(&thread);
    thread.start();
    std::vector<HubEvent> got;
    QMutex mutex;
    QObject::connect(hub, &MsgHub::messageNotify, &listener,
                     [&](IMNotify notify, const QString& data, bool crossProc) {
                         QMutexLocker lock(&mutex);
                         got.push_back(HubEvent{notify, data, crossProc});
                     });
    // Frame type 14 from the peer is an event frame, emitted as PeerNotify4 with crossProc true
    // and its data unchanged.
    ASSERT_TRUE(deliverFrame(hub, 14, "peer says"));
    const bool arrived = waitUntil([&] {
        QMutexLocker lock(&mutex);
        return !got.empty();
    });
    // The thread is stopped before any assert, so a failing assert cannot leave a running QThread
    // to be destroyed at scope end.
    thread.quit();
    thread.wait();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(got, (std::vector<HubEvent>{{IMNotify::PeerNotify4, "peer says", true}}));
}

// Every IM event of this process's facade, as the facade's signal brings it:
// emitted here, and never forwarded to the peer.
TEST_F(MsgHubServerRole, EventsOfTheFacadeBecomeNotificationsHere) {
    auto peer = connectPeer();
    // Maps facade event number to expected notify value: events 9 to 16 map as listed, and every
    // other number from 0 to 28 must emit nothing; for example event 12 is emitted as notify 0
    // with the same data and crossProc false.
    std::map<int, int> routes = {{9, 7},  {10, 5}, {11, 6}, {12, 0},
                                 {13, 1}, {14, 2}, {15, 8}, {16, 3}};
    for (int event = 0; event <= 28; ++event) {
        SCOPED_TRACE("event " + std::to_string(event));
        events.clear();
        // The data names the event, so the emitted text can be compared exactly with what was
        // delivered.
        const QString data = QStringLiteral(R"({"event":%1})").arg(event);
        ASSERT_TRUE(deliverEvent(hub, event, data));
        // Waiting lets any queued emission arrive before the comparison, so an empty expectation
        // really means nothing was emitted.
        settle();
        std::vector<HubEvent> expected;
        if (routes.count(event)) {
            expected.push_back(HubEvent{routes[event], data, false});
        }
        EXPECT_EQ(events.list(), expected);
    }
    // Logged in asks nothing of this process's runtime in this role.
    EXPECT_EQ(ctl.count("nim_session_query_all_recent_session_async"), 0);
    // Nothing went to the peer but the request made last.
    hub->querySessionList(true);
    // querySessionList with remote true sends frame 0 with empty data; it must be the only message
    // the peer holds.
    ASSERT_TRUE(peer->waitForMessages(1));
    // The short wait gives any stray frame time to land before the peer's list is checked.
    QTest::qWait(50);
    EXPECT_EQ(peer->messages(), (Messages{{0, ""}}));
}

TEST_F(MsgHubServerRole, KickedOutReachesTheListenersWithAnEmptyText) {
    // The kick-out payload's fields are not passed on: the notification carries empty text.
    Json::Value event;
    event["json"]["client_type"] = 2;
    event["json"]["reason_code"] = 1;
    ASSERT_TRUE(ctl.fire("nim_client_reg_kickout_cb", event));
    ASSERT_TRUE(events.waitFor(1));
    settle();
    EXPECT_EQ(events.list(), (std::vector<HubEvent>{{IMNotify::KickedOut, "", false}}));
}

TEST_F(MsgHubServerRole, LoggingInAsksNothingMoreInThisRole) {
    // login reaches the runtime exactly once; in this role no session query follows and no
    // notification is emitted.
    hub->login("acc-a");
    ASSERT_TRUE(waitUntil([&] { return ctl.count("nim_client_login") == 1; }));
    settle();
    EXPECT_EQ(ctl.count("nim_session_query_all_recent_session_async"), 0);
    EXPECT_TRUE(events.list().empty());
}

TEST_F(MsgHubServerRole, TheSendAckOfALocalSendNamesTheReturnedId) {
    const QString id =
        hub->sendTextMsg("acc-b", "u-200", "Bob", "https://img.example/200.png", "hello", false);
    // 38 characters is the length of a UUID in braces (32 hex digits, four hyphens, two braces);
    // remote sends are checked for the same shape.
    ASSERT_EQ(id.size(), 38);
    ASSERT_TRUE(events.waitFor(1));
    settle();
    ASSERT_EQ(events.list().size(), 1u);
    EXPECT_EQ(events.list()[0].notify, IMNotify::SendAck);
    EXPECT_FALSE(events.list()[0].crossProc);
    // The ack is JSON whose msg_id_ equals the id returned to the caller, with rescode_ 200 from
    // the runtime.
    const Json::Value ack = parse(events.list()[0].data);
    EXPECT_EQ(ack["msg_id_"].asString(), id.toStdString());
    EXPECT_EQ(ack["rescode_"].asInt(), 200);
    EXPECT_EQ(ack["talk_id_"].asString(), "acc-b");
}

TEST_F(MsgHubServerRole, AReceivedMessageReachesTheListeners) {
    // The receive callback carries rescode, feature and the message under content; the hub emits
    // the message object itself, recognised here by its client_msg_id.
    Json::Value message;
    message["client_msg_id"] = "in-1";
    message["from_id"] = "acc-b";
    message["to_accid"] = "acc-a";
    message["to_type"] = 0;
    message["talk_id"] = "acc-b";
    message["msg_type"] = 0;
    message["msg_body"] = "hi there";
    Json::Value event;
    event["json"]["rescode"] = 200;
    event["json"]["feature"] = 0;
    event["json"]["content"] = message;
    ASSERT_TRUE(ctl.fire("nim_talk_reg_receive_cb", event));
    ASSERT_TRUE(events.waitFor(1));
    settle();
    ASSERT_EQ(events.list().size(), 1u);
    EXPECT_EQ(events.list()[0].notify, IMNotify::MsgReceived);
    EXPECT_FALSE(events.list()[0].crossProc);
    EXPECT_EQ(parse(events.list()[0].data)["client_msg_id"].asString(), "in-1");
}

// Each frame from the peer: requests run on this process's runtime, and what
// they answer is emitted here; events are emitted as coming from the peer.
TEST_F(MsgHubServerRole, FramesFromThePeer) {
    // The first member of the pair is the message text, used as the frame data for request types
    // 3, 4 and 5; the other requests take an account id.
    const QString message = NimHelper::makeTextMsg("acc-b", "hi", "{}").first;
    ASSERT_FALSE(message.isEmpty());
    // Each request case lists the runtime calls expected, which argument of each call carries the
    // frame data, and the answering notification, or a negative value when none is expected.
    for (const RequestCase& c : requestCases()) {
        SCOPED_TRACE("request " + std::to_string(c.type));
        // Each case starts from a settled runtime, an empty journal and no events, so nothing left
        // over from one case counts in the next.
        settle();
        ctl.reset();
        events.clear();
        const QString data = c.type == 3 || c.type == 4 || c.type == 5 ? message : "acc-b";
        ASSERT_TRUE(deliverFrame(hub, c.type, data));
        settle();
        std::vector<std::string> expectedCalls;
        for (const RuntimeCall& call : c.calls) {
            expectedCalls.push_back(call.fn);
            // Each expected function is called exactly once, and when dataArg is not negative that
            // argument equals the frame data.
            const Json::Value args = ctl.calls(call.fn);
            ASSERT_EQ(args.size(), 1u) << call.fn;
            if (call.dataArg >= 0) {
                EXPECT_EQ(args[0][call.dataArg].asString(), data.toStdString()) << call.fn;
            }
        }
        EXPECT_EQ(ctl.functions(), expectedCalls);
        // 16 is answered inside the call; the others come queued from the runtime.
        if (c.answer >= 0) {
            ASSERT_TRUE(events.waitFor(1));
        }
        std::vector<int> notified;
        for (const HubEvent& e : events.list()) {
            EXPECT_FALSE(e.crossProc);
            notified.push_back(e.notify);
        }
        // The answer is emitted as a local notification, for example answer 12 as notify 0, never
        // marked cross-process even though the request came from the peer.
        const std::map<int, int> local = {{12, 0}, {14, 2}, {13, 1}, {16, 3}, {10, 5}};
        EXPECT_EQ(notified,
                  c.answer >= 0 ? std::vector<int>{local.at(c.answer)} : std::vector<int>{});
    }
    // Event frames call nothing on the runtime; those with a notify value are emitted with the
    // frame data and crossProc true, the rest emit nothing.
    for (const EventFrameCase& c : kEventFrames) {
        SCOPED_TRACE("event frame " + std::to_string(c.type));
        settle();
        ctl.reset();
        events.clear();
        const QString data = QStringLiteral(R"({"frame":%1})").arg(c.type);
        ASSERT_TRUE(deliverFrame(hub, c.type, data));
        settle();
        std::vector<HubEvent> expected;
        if (c.notify >= 0) {
            expected.push_back(HubEvent{c.notify, data, true});
        }
        EXPECT_EQ(events.list(), expected);
        EXPECT_TRUE(ctl.functions().empty());
    }
}

TEST_F(MsgHubServerRole, FramesOfARealPeerAreEmittedAsCrossProcess) {
    // After its greeting the peer sends frames 7 and 14; both are emitted in that order, marked as
    // crossing processes.
    auto peer = connectPeer({R"(send:7:{"sessions":[]})", "send:14:whatever"});
    ASSERT_TRUE(events.waitFor(2));
    const std::vector<HubEvent> expected = {{IMNotify::SessionList, R"({"sessions":[]})", true},
                                            {IMNotify::PeerNotify4, "whatever", true}};
    EXPECT_EQ(events.list(), expected);
}

// Frames of a peer nested far deeper than any frame. A body that does not read
// is dropped; a request whose data is such a text reaches the runtime, which
// takes it as text that does not parse; the hub stays up for the next frame.
TEST_F(MsgHubServerRole, DeepFramesFromThePeerAreDroppedOrReadAsNotJson) {
    // Unclosed, to fit one argument of the peer's command line; the readers
    // give up at their depth limit before they could see the end.
    const std::string deep(100000, '[');
    const std::string closed = std::string(50000, '[') + std::string(50000, ']');
    // Three raw frames with bodies that do not read and must be dropped, then requests 3, 4 and 5
    // carrying the deep text as data, and last event frame 14 showing the hub still serves frames.
    auto peer = connectPeer(
        {QString::fromStdString("raw:" + deep + "@VEKPC"),
         QString::fromStdString("raw:" + closed + "@VEKPC"),
         QString::fromStdString(R"(raw:{"type":7,"data":)" + closed + "}@VEKPC"),
         QString::fromStdString("send:3:" + deep), QString::fromStdString("send:4:" + deep),
         QString::fromStdString("send:5:" + deep), "send:14:after"});
    // Waits for the event frame the peer sends last, which comes after every frame before it on
    // the same connection.
    ASSERT_TRUE(waitUntil([&] {
        for (const HubEvent& e : events.list()) {
            if (e.notify == IMNotify::PeerNotify4) {
                return true;
            }
        }
        return false;
    }));
    settle();
    // The peer still runs, so the hub did not end its connection over the frames it could not
    // read.
    ASSERT_TRUE(peer->running());
    // Each of the three requests reached the runtime once, with the deep text passed unchanged as
    // its first argument.
    for (const char* fn :
         {"nim_msglog_query_be_readed", "nim_talk_send_msg", "nim_msglog_send_receipt_async"}) {
        const Json::Value calls = ctl.calls(fn);
        ASSERT_EQ(calls.size(), 1u) << fn;
        EXPECT_EQ(calls[0][0].asString(), deep) << fn;
    }
    std::map<int, QString> byNotify;
    for (const HubEvent& e : events.list()) {
        // Only the event frame is cross-process; the answers to requests are local.
        EXPECT_EQ(e.crossProc, e.notify == IMNotify::PeerNotify4);
        byNotify[e.notify] = e.data;
    }
    // Only the requests answered here, and the one event frame that read.
    EXPECT_EQ(byNotify.size(), 3u);
    EXPECT_EQ(byNotify[IMNotify::PeerNotify4], "after");
    // The read-state answer says not read, and the send ack carries rescode 414 for the text that
    // does not parse; the receipt emits nothing.
    EXPECT_FALSE(parse(byNotify[IMNotify::MsgReadState])["isReaded"].asBool());
    EXPECT_EQ(parse(byNotify[IMNotify::SendAck])["rescode_"].asInt(), 414);
}

TEST_F(MsgHubServerRole, RemoteRequestsGoToThePeerAndNotToTheRuntime) {
    // With remote true each request becomes one frame to the peer, types 0, 1, 2, 3, 5 and 6 in
    // call order with the argument as data unchanged, and nothing runs on this runtime.
    auto peer = connectPeer();
    hub->querySessionList(true);
    hub->querySessionMsg("acc-b", true);
    hub->querySingleMsg("{m-1}", true);
    hub->queryMsgReadedState(R"({"client_msg_id":"m-2"})", true);
    hub->sendMsgReceipt(R"({"client_msg_id":"m-3"})", true);
    hub->resetUnreadCount("acc-c", true);
    ASSERT_TRUE(peer->waitForMessages(6));
    EXPECT_EQ(peer->messages(), (Messages{{0, ""},
                                          {1, "acc-b"},
                                          {2, "{m-1}"},
                                          {3, R"({"client_msg_id":"m-2"})"},
                                          {5, R"({"client_msg_id":"m-3"})"},
                                          {6, "acc-c"}}));
    settle();
    EXPECT_TRUE(ctl.functions().empty());
}

TEST_F(MsgHubServerRole, LocalRequestsRunOnTheRuntime) {
    auto peer = connectPeer();
    // With remote false each request runs here instead: six requests make seven runtime calls, the
    // last being the batch read-status call, and the peer receives nothing.
    hub->querySessionList(false);
    hub->querySessionMsg("acc-b", false);
    hub->querySingleMsg("{m-1}", false);
    hub->queryMsgReadedState(R"({"client_msg_id":"m-2"})", false);
    hub->sendMsgReceipt(R"({"client_msg_id":"m-3","from_id":"acc-b"})", false);
    hub->resetUnreadCount("acc-c", false);
    settle();
    EXPECT_EQ(ctl.functions(), (std::vector<std::string>{
                                   "nim_session_query_all_recent_session_async",
                                   "nim_msglog_query_msg_async",
                                   "nim_msglog_query_msg_by_id_async",
                                   "nim_msglog_query_be_readed",
                                   "nim_msglog_send_receipt_async",
                                   "nim_session_set_unread_count_zero_async",
                                   "nim_msglog_batch_status_read_async",
                               }));
    QTest::qWait(50);
    EXPECT_TRUE(peer->messages().isEmpty());
}

// A remote send returns its id with or without a peer; one that no peer took
// is reported as a failed send acknowledgement naming that id, after the
// caller has it.
TEST_F(MsgHubServerRole, ARemoteSendReturnsTheIdItSendsWithOrWithoutAPeer) {
    // No peer is connected yet: the send still returns a braced id, and its failure is reported
    // later rather than inside the call.
    const QString alone =
        hub->sendTextMsg("acc-b", "u-200", "Bob", "https://img.example/200.png", "hi", true);
    EXPECT_EQ(alone.size(), 38);
    EXPECT_TRUE(alone.startsWith('{') && alone.endsWith('}'));
    const QString aloneSticker =
        hub->sendSticker("acc-c", "u-300", "Cy", "", "ajmd", "ajmd010", true);
    // Still empty right after both calls: the failed acks are emitted only once the callers hold
    // their ids.
    EXPECT_TRUE(events.list().empty());
    ASSERT_TRUE(events.waitFor(2));
    // A failed ack is Qt's compact JSON of talk_id_, msg_id_, rescode_ 408 and msg_timetag_ 0,
    // marked crossProc true; QJsonObject keeps keys sorted, so the text matches byte for byte.
    const auto failedAck = [](const QString& to, const QString& id) {
        return HubEvent{int(IMNotify::SendAck),
                        QString::fromUtf8(QJsonDocument(QJsonObject{{"talk_id_", to},
                                                                    {"msg_id_", id},
                                                                    {"rescode_", 408},
                                                                    {"msg_timetag_", 0}})
                                              .toJson(QJsonDocument::Compact)),
                        true};
    };
    EXPECT_EQ(events.list(),
              (std::vector<HubEvent>{failedAck("acc-b", alone), failedAck("acc-c", aloneSticker)}));
    events.clear();

    // With a peer connected both sends go to it as frame 4, each message carrying the id returned
    // to the caller; the sticker's message has msg_type 100.
    auto peer = connectPeer();
    const QString text =
        hub->sendTextMsg("acc-b", "u-200", "Bob", "https://img.example/200.png", "hi", true);
    const QString sticker = hub->sendSticker("acc-b", "u-200", "Bob", "https://img.example/200.png",
                                             "ajmd", "ajmd010", true);
    ASSERT_TRUE(peer->waitForMessages(2));
    const Messages got = peer->messages();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].first, 4);
    EXPECT_EQ(parse(got[0].second)["client_msg_id"].asString(), text.toStdString());
    EXPECT_EQ(parse(got[0].second)["msg_body"].asString(), "hi");
    EXPECT_EQ(got[1].first, 4);
    EXPECT_EQ(parse(got[1].second)["client_msg_id"].asString(), sticker.toStdString());
    EXPECT_EQ(parse(got[1].second)["msg_type"].asInt(), 100);
    // Every send makes a fresh id, whether or not a peer took it.
    EXPECT_NE(text, alone);
    EXPECT_NE(text, sticker);
    settle();
    EXPECT_TRUE(ctl.functions().empty());
    // What the peer took is not reported here.
    EXPECT_TRUE(events.list().empty());
}

// The extension's own text: Qt's compact form, keys in order, the sender being
// the user of the side the message is for.
TEST(ImExtText, CompactWithSortedKeysAndTheUserOfTheAskedSide) {
    // The cache holds this process's user (true) and the paired process's user (false).
    LoginCache::ins()->setUserInfo(MsgHubServerRole::sender(), true);
    LoginCache::ins()->setUserInfo(MsgHubServerRole::pairedUser(), false);
    QJsonObject local;
    // On an empty object build takes the sender's fields from the cache and the receiver's from
    // the arguments, with hideReadState "0".
    EXPECT_EQ(
        ImExt::build(local, "u-200", "Bob", "https://img.example/200.png", false),
        QString::fromUtf8(
            R"({"avatar":"https://img.example/100.png","avatarTo":"https://img.example/200.png",)"
            R"("diamond_vip_level_v2":"3","gender":2,"hideReadState":"0","name":"Ann 安",)"
            R"("nameTo":"Bob","toUid":"u-200","token":"tok-9f2","uid":"u-100","userId":"100"})"));
    // The next message of the same cache changes only the receiver's part.
    EXPECT_EQ(
        ImExt::build(local, "u-300", "Cleo 克", "", true),
        QString::fromUtf8(
            R"({"avatar":"https://img.example/100.png","avatarTo":"",)"
            R"("diamond_vip_level_v2":"3","gender":2,"hideReadState":"0","name":"Ann 安",)"
            R"("nameTo":"Cleo 克","toUid":"u-300","token":"tok-9f2","uid":"u-100","userId":"100"})"));
    // A fresh object with the last argument true takes the paired user as sender, whereas the
    // reused object kept this process's user even with true.
    QJsonObject crossing;
    EXPECT_EQ(
        ImExt::build(crossing, "u-200", "Bob", "", true),
        QString::fromUtf8(
            R"({"avatar":"https://img.example/900.png","avatarTo":"",)"
            R"("diamond_vip_level_v2":"1","gender":1,"hideReadState":"0","name":"Pat",)"
            R"("nameTo":"Bob","toUid":"u-200","token":"tok-paired","uid":"u-900","userId":"900"})"));
}

// Login and logout always drive this process's client, in either role.
TEST_F(MsgHubServerRole, LoginOperationsDriveTheLocalClient) {
    auto peer = connectPeer();
    // cancleLogin and then login only ends the cancel; the second login reaches the runtime once.
    hub->cancleLogin();
    hub->login("acc-a");  // only ends the cancel: the runtime is not asked
    hub->login("acc-a");
    ASSERT_TRUE(waitUntil([&] { return ctl.count("nim_client_login") == 1; }));
    settle();
    hub->relogin();
    settle();
    hub->logout();
    settle();
    EXPECT_EQ(ctl.functions(), (std::vector<std::string>{"nim_client_login", "nim_client_relogin",
                                                         "nim_client_logout"}));
    // The account is the login call's second argument.
    EXPECT_EQ(ctl.calls("nim_client_login")[0][1].asString(), "acc-a");
    // None of the login operations sends a frame to the peer or emits a notification.
    QTest::qWait(50);
    EXPECT_TRUE(peer->messages().isEmpty());
    EXPECT_TRUE(events.list().empty());
}

// The whole road between two hubs: the client-role process logs in, asks its
// runtime for the sessions and forwards them; this process's requests run
// there and their answers come back here.
TEST_F(MsgHubServerRole, APairedHubForwardsItsSessionsAndRunsOurRequests) {
    // hub_peer is a whole hub in the client role; the first thing seen here is the session list it
    // forwards, marked cross-process.
    PeerProcess peer(socketName(), {}, "hub_peer");
    // On failure the peer's standard error is printed with the assertion.
    ASSERT_TRUE(events.waitFor(1)) << peer.errorOutput().toStdString();
    ASSERT_EQ(events.list().size(), 1u);
    EXPECT_EQ(events.list()[0].notify, IMNotify::SessionList);
    EXPECT_TRUE(events.list()[0].crossProc);
    EXPECT_TRUE(parse(events.list()[0].data).isObject());

    // The remote send runs on the paired hub's runtime, and its ack comes back here with the same
    // id and rescode 200.
    const QString id = hub->sendTextMsg("acc-b", "u-200", "Bob", "", "over there", true);
    ASSERT_TRUE(events.waitFor(2));
    EXPECT_EQ(events.list()[1].notify, IMNotify::SendAck);
    EXPECT_TRUE(events.list()[1].crossProc);
    EXPECT_EQ(parse(events.list()[1].data)["msg_id_"].asString(), id.toStdString());
    EXPECT_EQ(parse(events.list()[1].data)["rescode_"].asInt(), 200);

    // Querying that id remotely returns the message whose body was sent.
    hub->querySingleMsg(id, true);
    ASSERT_TRUE(events.waitFor(3));
    EXPECT_EQ(events.list()[2].notify, IMNotify::SingleMsg);
    EXPECT_TRUE(events.list()[2].crossProc);
    EXPECT_EQ(parse(events.list()[2].data)["msg_body"].asString(), "over there");
    // None of it touched this process's runtime.
    EXPECT_TRUE(ctl.functions().empty());
}

TEST_F(MsgHubServerRole, APairedHubKickedOutEndsWithZeroAndTellsNothing) {
    // The kickout action gets the paired hub kicked out; it must end normally with code 0 within
    // ten seconds.
    PeerProcess peer(socketName(), {"kickout"}, "hub_peer");
    ASSERT_TRUE(peer.waitForExit(10000));
    EXPECT_EQ(peer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(peer.exitCode(), 0) << peer.errorOutput().toStdString();
    settle();
    // Its session list came before the kick-out; the kick-out itself is not passed on.
    for (const HubEvent& e : events.list()) {
        EXPECT_NE(e.notify, IMNotify::KickedOut);
    }
}

}  // namespace
