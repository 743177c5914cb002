// The hub whose requests go to the paired process over the shared-memory
// channel: this process opens the channel first (server role); the other end
// is worked by hand or is rpc_peer. Start-up and login drive this process's
// IM client on the stand-in runtime.
#include <gtest/gtest.h>
#include <json/json.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QThread>

#include <future>
#include <mutex>

#include <talkglue/INimClient.h>

#include "HubEvents.h"
#include "JsonPrinter.h"
#include "LoginCache.h"
#include "MiroIM.h"
#include "NimControl.h"
#include "PeerProcess.h"
#include "RawSide.h"
#include "RpcPeer.h"

namespace {

using Calls = std::vector<QJsonObject>;

const RpcNames& names() {
    static const RpcNames unique = uniqueRpcNames();
    return unique;
}

UserInfo sender() {
    UserInfo user;
    user.token = "tok-77";
    user.uid = "u-1";
    user.userId = "1";
    user.avatar = "https://img.example/1.png";
    user.name = "Mia 米";
    user.diamond_vip_level_v2 = "5";
    user.gender = 1;
    return user;
}

class MiroEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        RPCService::setDefaultNames(names());
        MiroIM::ins()->setSendTimeout(1000);
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new MiroEnvironment);

QJsonObject request(int code, const QString& data) {
    return QJsonObject{{"function", "MiroIMRequest"}, {"paramSize", 2}, {"0", code}, {"1", data}};
}

QJsonObject event(int code, const QString& data) {
    return QJsonObject{{"function", "OnMiroIMMsg"}, {"paramSize", 2}, {"0", code}, {"1", data}};
}

// One messageNotify as a listener connected directly saw it.
struct Seen {
    int notify;
    QString data;
    bool crossProc;
    QThread* thread;
};

class MiroHub : public ::testing::Test {
protected:
    void SetUp() override {
        // This hub's messages carry the paired process's user, not this one's.
        LoginCache::ins()->setUserInfo(sender(), false);
        UserInfo local;
        local.token = "tok-local";
        local.uid = "u-local";
        local.name = "Local";
        LoginCache::ins()->setUserInfo(local, true);
        ASSERT_TRUE(hub->isServerSide());
        ASSERT_TRUE(raw.attached());
        hub->setSendTimeout(1000);
    }
    // Failure reports still queued belong to this case, not to the next.
    void TearDown() override { QCoreApplication::sendPostedEvents(); }

    // Runs a request on a thread of its own, as it blocks until the other end
    // has read it, and takes the frame it wrote.
    template <class Request>
    QByteArray frameOf(Request request) {
        auto done = std::async(std::launch::async, request);
        int length = 0;
        QByteArray text;
        EXPECT_TRUE(raw.take(&length, &text));
        done.wait();
        EXPECT_EQ(length, text.size());
        return text;
    }

    static QJsonObject object(const QByteArray& text) {
        return QJsonDocument::fromJson(text).object();
    }

    MiroIM* hub = MiroIM::ins();
    RawSide raw{names()};
};

TEST(MiroIMContract, MetaObject) {
    const QMetaObject& meta = MiroIM::staticMetaObject;
    EXPECT_STREQ(meta.className(), "MiroIM");
    EXPECT_EQ(meta.superClass(), &RPCService::staticMetaObject);
    ASSERT_EQ(meta.methodCount() - meta.methodOffset(), 1);
    const QMetaMethod signal = meta.method(meta.methodOffset());
    EXPECT_EQ(signal.methodSignature(), QByteArray("messageNotify(IMNotify,QString,bool)"));
    EXPECT_EQ(signal.methodType(), QMetaMethod::Signal);
    EXPECT_EQ(signal.parameterNames(), (QList<QByteArray>{"notify", "data", "isCrossProc"}));
    EXPECT_EQ(meta.indexOfSignal(QMetaObject::normalizedSignature(
                  "messageNotify(IMNotify, const QString&, bool)")),
              meta.methodOffset());
}

TEST(MiroIMContract, OneHubPerProcessThatRegistersIMNotify) {
    EXPECT_EQ(MiroIM::ins(), MiroIM::ins());
    const int type = QMetaType::type("IMNotify");
    ASSERT_NE(type, int(QMetaType::UnknownType));
    EXPECT_EQ(QMetaType::sizeOf(type), 4);
    EXPECT_TRUE(MiroIM::ins()->isRunning());
}

TEST_F(MiroHub, RequestsGoOutAsCalls) {
    // The session list is the one request without data: no "paramSize", no "1".
    EXPECT_EQ(frameOf([&] { hub->querySessionList(); }),
              QByteArray("{\n    \"0\": 0,\n    \"function\": \"MiroIMRequest\"\n}\n"));
    struct Case {
        std::function<void()> call;
        QJsonObject expected;
    };
    const QString msg = R"({"client_msg_id":"m-1","from_id":"acc-b"})";
    const Case cases[] = {
        {[&] { hub->querySessionMsg("acc-b"); }, request(1, "acc-b")},
        {[&] { hub->querySingleMsg("{m-1}"); }, request(2, "{m-1}")},
        {[&] { hub->queryMsgReadedState(msg); }, request(3, msg)},
        {[&] { hub->sendMsgReceipt(msg); }, request(5, msg)},
        {[&] { hub->resetUnreadCount("acc-c"); }, request(6, "acc-c")},
    };
    for (const Case& c : cases) {
        const QByteArray text = frameOf(c.call);
        EXPECT_EQ(object(text), c.expected);
        EXPECT_EQ(text, QJsonDocument(c.expected).toJson());
    }
}

// Outgoing messages are built here, with the extension, and go out as request 4;
// the id returned is the one inside the message.
TEST_F(MiroHub, MessagesGoOutWithTheExtensionAndTheirId) {
    QString text;
    QString sticker;
    const QJsonObject first = object(frameOf(
        [&] { text = hub->sendTextMsg("acc-b", "u-2", "Bo", "https://img.example/2.png", "hi"); }));
    const QJsonObject second = object(
        frameOf([&] { sticker = hub->sendSticker("acc-c", "u-3", "Cy", "", "ajmd", "ajmd010"); }));
    ASSERT_EQ(text.size(), 38);
    ASSERT_EQ(sticker.size(), 38);
    EXPECT_NE(text, sticker);
    struct Expect {
        QJsonObject call;
        QString id;
        int msgType;
        QJsonObject peer;
    };
    const Expect expects[] = {
        {first,
         text,
         0,
         {{"toUid", "u-2"}, {"nameTo", "Bo"}, {"avatarTo", "https://img.example/2.png"}}},
        {second, sticker, 100, {{"toUid", "u-3"}, {"nameTo", "Cy"}, {"avatarTo", ""}}},
    };
    for (const Expect& e : expects) {
        EXPECT_EQ(e.call.value("function").toString(), "MiroIMRequest");
        EXPECT_EQ(e.call.value("0").toInt(), 4);
        EXPECT_EQ(e.call.value("paramSize").toInt(), 2);
        Json::Value message;
        Json::Reader().parse(e.call.value("1").toString().toStdString(), message);
        EXPECT_EQ(message["client_msg_id"].asString(), e.id.toStdString());
        EXPECT_EQ(message["msg_type"].asInt(), e.msgType);
        QJsonObject ext =
            QJsonDocument::fromJson(QByteArray::fromStdString(message["server_ext"].asString()))
                .object();
        QJsonObject expected{{"token", "tok-77"},    {"uid", "u-1"},
                             {"userId", "1"},        {"avatar", "https://img.example/1.png"},
                             {"name", "Mia 米"},     {"gender", 1},
                             {"hideReadState", "0"}, {"diamond_vip_level_v2", "5"}};
        for (auto it = e.peer.begin(); it != e.peer.end(); ++it) {
            expected.insert(it.key(), it.value());
        }
        EXPECT_EQ(ext, expected);
    }
}

// Events of the paired process: emitted as coming from it, on the channel's
// receive thread, before the other end's send returns; listeners elsewhere
// get them queued.
TEST_F(MiroHub, EventsBecomeNotificationsOnTheReceiveThread) {
    std::mutex mutex;
    std::vector<Seen> seen;
    const QMetaObject::Connection direct = QObject::connect(
        hub, &MiroIM::messageNotify, [&](IMNotify notify, const QString& data, bool crossProc) {
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back(Seen{notify, data, crossProc, QThread::currentThread()});
        });
    HubEvents queued(hub);

    struct Case {
        QJsonObject call;
        int notify;  // -1: none
    };
    const std::vector<Case> cases = {
        {event(0, "s"), 0},
        {event(1, "h"), 2},
        {event(2, "m"), 1},
        {event(3, "r"), 3},
        {event(4, "c"), 8},
        {event(5, "in"), 6},
        {event(6, "a"), 5},
        {event(7, "p"), 4},
        {event(8, "x"), -1},
        {event(-1, "x"), -1},
        {request(4, "x"), -1},
        {QJsonObject{{"function", "onmiroimmsg"}, {"0", 5}, {"1", "x"}}, -1},
        {QJsonObject{{"0", 5}, {"1", "x"}}, -1},
        // Absent parameters read as 0 and "".
        {QJsonObject{{"function", "OnMiroIMMsg"}, {"1", "no code"}}, 0},
        {QJsonObject{{"function", "OnMiroIMMsg"}, {"0", 7}}, 4},
    };
    std::vector<HubEvent> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.call).toJson(QJsonDocument::Compact).toStdString());
        size_t before;
        {
            std::lock_guard<std::mutex> lock(mutex);
            before = seen.size();
        }
        ASSERT_TRUE(raw.putCall(c.call));
        std::lock_guard<std::mutex> lock(mutex);
        if (c.notify < 0) {
            EXPECT_EQ(seen.size(), before);
            continue;
        }
        ASSERT_EQ(seen.size(), before + 1);
        const Seen& s = seen.back();
        const QString data = c.call.value("1").toString();
        EXPECT_EQ(s.notify, c.notify);
        EXPECT_EQ(s.data, data);
        EXPECT_TRUE(s.crossProc);
        EXPECT_EQ(s.thread, static_cast<QThread*>(hub));
        expected.push_back(HubEvent{c.notify, data, true});
    }
    QObject::disconnect(direct);
    ASSERT_TRUE(queued.waitFor(expected.size()));
    EXPECT_EQ(queued.list(), expected);
}

// A listener connected directly runs on the receive thread, where a request
// could not be answered: it is refused, and the channel goes on.
TEST_F(MiroHub, ADirectListenerCannotSendFromTheReceiveThread) {
    const QMetaObject::Connection direct =
        QObject::connect(hub, &MiroIM::messageNotify, [&] { hub->querySessionList(); });
    EXPECT_TRUE(raw.putCall(event(0, "s")));
    QObject::disconnect(direct);
    int length = 0;
    QByteArray text;
    EXPECT_FALSE(raw.take(&length, &text, 200));
    EXPECT_EQ(object(frameOf([&] { hub->querySessionMsg("acc-b"); })), request(1, "acc-b"));
}

TEST_F(MiroHub, LifecycleDrivesThisProcesssClientAndSendsNothing) {
    NimControl ctl;
    ASSERT_TRUE(ctl.loaded());
    ctl.reset();
    ASSERT_TRUE(hub->initNIM("miro-key"));
    ASSERT_TRUE(ctl.waitIdle());
    EXPECT_EQ(ctl.count("nim_client_init"), 1);
    ctl.reset();
    hub->login("acc-a");
    ASSERT_TRUE(waitUntil([&] { return ctl.count("nim_client_login") == 1; }));
    ctl.waitIdle();
    hub->relogin();
    ctl.waitIdle();
    hub->logout();
    ctl.waitIdle();
    hub->quit();
    ctl.waitIdle();
    EXPECT_EQ(ctl.functions(), (std::vector<std::string>{"nim_client_login", "nim_client_relogin",
                                                         "nim_client_logout", "nim_client_logout",
                                                         "nim_client_cleanup"}));
    int length = 0;
    QByteArray text;
    EXPECT_FALSE(raw.take(&length, &text, 200));
}

// Nobody at the other end: requests return after the time-out, and a send
// still returns its id.
TEST_F(MiroHub, RequestsWithNobodyThereReturn) {
    hub->setSendTimeout(100);
    QElapsedTimer timer;
    timer.start();
    hub->querySessionList();
    const QString id = hub->sendTextMsg("acc-b", "u-2", "Bo", "", "hi");
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_EQ(id.size(), 38);
    int length = 0;
    QByteArray text;
    EXPECT_FALSE(raw.take(&length, &text, 100));
}

// The whole road with a paired process: it gets the requests and its events
// reach listeners on this thread.
TEST_F(MiroHub, APairedProcessGetsRequestsAndSendsEvents) {
    HubEvents events(hub);
    // The client role is the paired process's.
    raw.detach();
    RpcPeer peer(names(), {});
    ASSERT_TRUE(peer.waitForLine("role")) << peer.errorOutput().toStdString();
    EXPECT_EQ(peer.lines().value(0).value("role").toString(), "client");
    hub->querySessionMsg("acc-b");
    hub->querySessionList();
    ASSERT_TRUE(peer.waitForCalls(2));
    EXPECT_EQ(peer.calls(),
              (QList<QJsonObject>{request(1, "acc-b"),
                                  QJsonObject{{"function", "MiroIMRequest"}, {"0", 0}}}));
    peer.act(R"(invoke:OnMiroIMMsg:5:{"msg_body":"hello"})");
    peer.act("invoke:OnMiroIMMsg:7:peer only");
    ASSERT_TRUE(events.waitFor(2));
    EXPECT_EQ(events.list(), (std::vector<HubEvent>{{6, R"({"msg_body":"hello"})", true},
                                                    {4, "peer only", true}}));
    EXPECT_EQ(peer.finish(), 0);
}

}  // namespace

namespace {

// A message the paired process does not take is reported as a failed send,
// after the caller has its id: the same notification as a failed send
// acknowledgement. A message it takes is not.
TEST_F(MiroHub, AMessageThePairedProcessDoesNotTakeIsReportedAsFailed) {
    hub->setSendTimeout(150);
    HubEvents events(hub);
    struct Case {
        const char* what;
        std::function<QString()> send;
        QString to;
    };
    const Case cases[] = {
        {"a text the other end does not take",
         [&] { return hub->sendTextMsg("acc-b", "u-2", "Bo", "", "hi"); }, "acc-b"},
        {"a sticker with nobody at the other end",
         [&] {
             raw.detach();
             return hub->sendSticker("acc-c", "u-3", "Cy", "", "ajmd", "ajmd010");
         },
         "acc-c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        const QString id = c.send();
        ASSERT_EQ(id.size(), 38);
        EXPECT_TRUE(events.list().empty());
        ASSERT_TRUE(events.waitFor(1));
        ASSERT_EQ(events.list().size(), 1u);
        const HubEvent event = events.list().front();
        EXPECT_EQ(event.notify, int(IMNotify::SendAck));
        EXPECT_TRUE(event.crossProc);
        const QJsonObject ack = QJsonDocument::fromJson(event.data.toUtf8()).object();
        EXPECT_EQ(ack, (QJsonObject{{"talk_id_", c.to},
                                    {"msg_id_", id},
                                    {"rescode_", MiroIM::kNotDelivered},
                                    {"msg_timetag_", 0}}));
        EXPECT_NE(ack.value("rescode_").toInt(), 200);
    }
}

TEST_F(MiroHub, AMessageThePairedProcessTakesIsNotReportedHere) {
    HubEvents events(hub);
    frameOf([&] { hub->sendTextMsg("acc-b", "u-2", "Bo", "", "hi"); });
    EXPECT_FALSE(events.waitFor(1, 300));
}

}  // namespace
