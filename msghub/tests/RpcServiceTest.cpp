// The shared-memory channel between two ends: both in this process (each with
// its own segment object and receive thread), an end worked by hand, and
// rpc_peer in a process of its own.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <climits>
#include <future>
#include <memory>
#include <thread>

#include "JsonPrinter.h"
#include "NamedSemaphore.h"
#include "RPCService.h"
#include "RawSide.h"
#include "RecordingService.h"
#include "RpcPeer.h"

namespace {

using Calls = std::vector<QJsonObject>;

QJsonObject oneParam(const QString& function, int p0) {
    return QJsonObject{{"function", function}, {"0", p0}};
}

QJsonObject twoParam(const QString& function, int p0, const QString& p1) {
    return QJsonObject{{"function", function}, {"paramSize", 2}, {"0", p0}, {"1", p1}};
}

// A two-parameter call whose text is exactly size bytes long.
QString filler(int size) {
    const int overhead = QJsonDocument(twoParam("Fill", 0, "")).toJson().size();
    return QString(size - overhead, QLatin1Char('x'));
}

// Every test gets a channel of its own and leaves nothing of it behind.
class RpcChannel : public ::testing::Test {
protected:
    void TearDown() override {
        client.reset();
        server.reset();
        EXPECT_EQ(channelLeftovers(names), QStringList());
    }

    void openBoth() {
        server = std::make_unique<RecordingService>(names);
        client = std::make_unique<RecordingService>(names);
    }

    // Runs work on a thread of its own; false when it has not ended in time.
    static bool finishesWithin(int timeoutMs, const std::function<void()>& work) {
        auto done = std::async(std::launch::async, work);
        return done.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
    }

    RpcNames names = uniqueRpcNames();
    std::unique_ptr<RecordingService> server;
    std::unique_ptr<RecordingService> client;
};

TEST(RpcNames, TheProductsNamesAndSizes) {
    const RpcNames names;
    EXPECT_EQ(names.segment, "VEK_SHARED_MEMORY");
    EXPECT_EQ(names.clientRead, "VEK_RPC_CLIENT_READ_SEMAPHORE");
    EXPECT_EQ(names.clientWrite, "VEK_RPC_CLIENT_WRITE_SEMAPHORE");
    EXPECT_EQ(names.svrRead, "VEK_RPC_SVR_READ_SEMAPHORE");
    EXPECT_EQ(names.svrWrite, "VEK_RPC_SVR_WRITE_SEMAPHORE");
    EXPECT_EQ(RPCService::defaultNames().segment, "VEK_SHARED_MEMORY");
    EXPECT_EQ(RPCService::kSegmentSize, 1048576);
    EXPECT_EQ(RPCService::kMaxCallSize, 1048572);
    EXPECT_STREQ(RPCService::staticMetaObject.className(), "RPCService");
    EXPECT_EQ(RPCService::staticMetaObject.superClass(), &QThread::staticMetaObject);
}

TEST_F(RpcChannel, TheFirstEndIsTheServerAndTheSecondTheClient) {
    openBoth();
    EXPECT_TRUE(server->isServerSide());
    EXPECT_FALSE(client->isServerSide());
    EXPECT_TRUE(server->isAttached());
    EXPECT_TRUE(client->isAttached());
    // The segment outlives the end that made it while the other holds it.
    server.reset();
    EXPECT_FALSE(channelLeftovers(names).isEmpty());
}

// Each call is handled once, in order, before its send returns; both ways.
TEST_F(RpcChannel, CallsArriveOnceAndInOrderBeforeTheSendReturns) {
    openBoth();
    Calls toClient;
    Calls toServer;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject down =
            i % 3 == 0 ? oneParam("Down", i) : twoParam("Down", i, "d" + QString::number(i));
        const QJsonObject up = twoParam("Up", i, QString::fromUtf8("上 %1").arg(i));
        toClient.push_back(down);
        toServer.push_back(up);
        ASSERT_TRUE(down.contains("1") ? server->invoke("Down", i, down.value("1").toString())
                                       : server->invoke("Down", i));
        EXPECT_EQ(client->calls().size(), toClient.size());
        ASSERT_TRUE(client->invoke("Up", i, up.value("1").toString()));
        EXPECT_EQ(server->calls().size(), toServer.size());
    }
    EXPECT_EQ(client->calls(), toClient);
    EXPECT_EQ(server->calls(), toServer);
    EXPECT_NE(client->handlerThread(), QThread::currentThread());
    EXPECT_EQ(client->handlerThread(), static_cast<QThread*>(client.get()));
}

// The exact frame an end writes: length field, then the indented text with
// sorted keys; the one-parameter form has neither "paramSize" nor "1".
TEST_F(RpcChannel, FramesAreLengthPrefixedIndentedJson) {
    server = std::make_unique<RecordingService>(names);
    RawSide raw(names);
    ASSERT_TRUE(raw.attached());
    struct Case {
        std::function<bool()> call;
        QByteArray text;
    };
    const Case cases[] = {
        {[&] { return server->invoke("MiroIMRequest", 0); },
         "{\n    \"0\": 0,\n    \"function\": \"MiroIMRequest\"\n}\n"},
        {[&] { return server->invoke("OnMiroIMMsg", 7, QString::fromUtf8("a \"b\" 中")); },
         "{\n    \"0\": 7,\n    \"1\": \"a \\\"b\\\" 中\",\n    \"function\": \"OnMiroIMMsg\",\n"
         "    \"paramSize\": 2\n}\n"},
    };
    for (const Case& c : cases) {
        auto sent = std::async(std::launch::async, c.call);
        int length = 0;
        QByteArray text;
        ASSERT_TRUE(raw.take(&length, &text));
        EXPECT_TRUE(sent.get());
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(length, c.text.size());
    }
}

TEST_F(RpcChannel, ASendWaitsForTheHandlerToFinish) {
    openBoth();
    client->holdOn(5, 150);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(server->invoke("Slow", 5));
    EXPECT_GE(timer.elapsed(), 150);
    EXPECT_EQ(client->finished(), 1);
}

TEST_F(RpcChannel, AnEmptyFrameReleasesTheSenderWithoutACall) {
    openBoth();
    EXPECT_TRUE(client->send(nullptr, 0));
    EXPECT_TRUE(server->invoke("After", 1));
    ASSERT_TRUE(client->waitForCalls(1));
    EXPECT_TRUE(server->calls().empty());
    EXPECT_EQ(client->calls(), Calls{oneParam("After", 1)});
}

// A call as long as the segment allows crosses whole; one byte more is refused
// before anything is written, and the channel goes on.
TEST_F(RpcChannel, CallsUpToTheSegmentSizeAndNotBeyond) {
    openBoth();
    const QString longest = filler(RPCService::kMaxCallSize);
    ASSERT_EQ(QJsonDocument(twoParam("Fill", 0, longest)).toJson().size(), 1048572);
    ASSERT_TRUE(server->invoke("Fill", 0, longest));
    ASSERT_EQ(client->calls().size(), 1u);
    EXPECT_EQ(client->calls()[0].value("1").toString(), longest);

    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(server->invoke("Fill", 1, filler(RPCService::kMaxCallSize + 1)));
    EXPECT_FALSE(client->invoke("Fill", 1, filler(RPCService::kMaxCallSize + 1)));
    const QByteArray bytes(16, 'x');
    EXPECT_FALSE(server->send(bytes.constData(), -1));
    EXPECT_FALSE(server->send(bytes.constData(), RPCService::kMaxCallSize + 1));
    EXPECT_FALSE(server->send(bytes.constData(), INT_MAX));
    EXPECT_LT(timer.elapsed(), 1000);

    ASSERT_TRUE(server->invoke("After", 2));
    ASSERT_TRUE(client->invoke("After", 3));
    EXPECT_EQ(client->calls(), (Calls{twoParam("Fill", 0, longest), oneParam("After", 2)}));
    EXPECT_EQ(server->calls(), Calls{oneParam("After", 3)});
}

// Frames no end of ours writes, from a paired process gone wrong: none is read
// beyond the segment or handed on, each is answered, and the channel goes on.
TEST_F(RpcChannel, BadFramesAreDroppedAndAnswered) {
    server = std::make_unique<RecordingService>(names);
    RawSide raw(names);
    struct Case {
        const char* what;
        qint32 length;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"longer than the segment", 2000000, "{}"},
        {"one byte longer than fits", RPCService::kMaxCallSize + 1, "{}"},
        {"largest length", INT_MAX, "{}"},
        {"negative length", -7, "{}"},
        {"zero length", 0, "{\"function\":\"X\"}"},
        {"a JSON array", 5, "[1,2]"},
        {"no JSON", 3, "abc"},
        {"an object cut short", 10, "{\"function\":\"X\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(raw.put(c.length, c.bytes));
    }
    // Longest that fits, with text that is no JSON: read to its end and no further.
    EXPECT_TRUE(raw.put(RPCService::kMaxCallSize, QByteArray(RPCService::kMaxCallSize, '{')));
    EXPECT_TRUE(server->calls().empty());
    EXPECT_TRUE(raw.putCall(oneParam("Fine", 1)));
    EXPECT_EQ(server->calls(), Calls{oneParam("Fine", 1)});
}

// Nobody reads: the call is taken back after the time-out, so that an end
// coming later does not get it, and the channel works once it is there.
TEST_F(RpcChannel, ACallNobodyReadsIsTakenBack) {
    server = std::make_unique<RecordingService>(names);
    server->setSendTimeout(150);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(server->invoke("Nobody", 1));
    EXPECT_GE(timer.elapsed(), 150);
    EXPECT_LT(timer.elapsed(), 1500);

    client = std::make_unique<RecordingService>(names);
    EXPECT_FALSE(client->waitForCalls(1, 300));
    ASSERT_TRUE(server->invoke("Somebody", 2));
    EXPECT_EQ(client->calls(), Calls{oneParam("Somebody", 2)});
}

// A handler that calls out on a channel would wait for an answer that cannot
// come while its own sender waits: the call is refused at once.
TEST_F(RpcChannel, ACallFromAHandlerIsRefusedRatherThanStuck) {
    openBoth();
    std::vector<bool> results;
    client->setInHandler([&](const QJsonObject&) {
        results.push_back(client->invoke("Back", 1));
        results.push_back(server->invoke("Around", 2));
    });
    EXPECT_TRUE(finishesWithin(3000, [&] { EXPECT_TRUE(server->invoke("Go", 0)); }));
    EXPECT_EQ(results, (std::vector<bool>{false, false}));
    EXPECT_TRUE(server->calls().empty());
    client->setInHandler(nullptr);
    EXPECT_TRUE(client->invoke("Later", 3));
    EXPECT_EQ(server->calls(), Calls{oneParam("Later", 3)});
}

// A handler slower than the sender's patience: the call it took is reported
// delivered once it has been handled, and the next call comes after it.
TEST_F(RpcChannel, ASlowHandlersCallIsDeliveredOnceHandledAndTheNextFollows) {
    openBoth();
    server->setSendTimeout(150);
    client->holdOn(1, 600);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(server->invoke("Slow", 1));
    EXPECT_GE(timer.elapsed(), 600);
    EXPECT_EQ(client->finished(), 1);
    EXPECT_TRUE(server->invoke("Later", 3));
    EXPECT_EQ(client->calls(), (Calls{oneParam("Slow", 1), oneParam("Later", 3)}));
}

TEST_F(RpcChannel, StoppingJoinsTheReceiveThreadPromptly) {
    openBoth();
    ASSERT_TRUE(client->isRunning());
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(finishesWithin(3000, [&] { client->stopReceiving(); }));
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_TRUE(client->isFinished());
    // With the other end closed, calls come back unanswered rather than hang.
    server->setSendTimeout(100);
    EXPECT_TRUE(finishesWithin(3000, [&] { EXPECT_FALSE(server->invoke("Gone", 1)); }));
    EXPECT_TRUE(finishesWithin(3000, [&] { client.reset(); }));
    EXPECT_TRUE(finishesWithin(3000, [&] { EXPECT_FALSE(server->invoke("Gone", 2)); }));
}

// The other process runs: calls cross both ways at the same moment, each
// handled once and in order; the one segment is never written by both at once.
TEST_F(RpcChannel, CallsCrossProcessesBothWaysAtOnce) {
    server = std::make_unique<RecordingService>(names);
    RpcPeer peer(names, {});
    ASSERT_TRUE(peer.waitForLine("role")) << peer.errorOutput().toStdString();
    EXPECT_EQ(peer.lines().value(0), QJsonObject({{"role", "client"}}));

    const int count = 300;
    peer.act("burst:Up:" + QByteArray::number(count));
    int sent = 0;
    for (int i = 0; i < count; ++i) {
        sent += server->invoke("Down", i, QStringLiteral("n")) ? 1 : 0;
    }
    EXPECT_EQ(sent, count);
    ASSERT_TRUE(peer.waitForLine("burst", 10000));
    ASSERT_TRUE(server->waitForCalls(count));
    EXPECT_EQ(peer.finish(), 0);

    Calls up;
    QList<QJsonObject> down;
    for (int i = 0; i < count; ++i) {
        up.push_back(twoParam("Up", i, "n"));
        down << twoParam("Down", i, "n");
    }
    EXPECT_EQ(server->calls(), up);
    EXPECT_EQ(peer.calls(), down);
    bool burstOk = false;
    for (const QJsonObject& line : peer.lines()) {
        if (line.contains("burst")) {
            burstOk = line.value("burst").toInt() == count;
        }
    }
    EXPECT_TRUE(burstOk);
}

// More calls one way than a per-process semaphore undo record can count (32,767):
// the semaphores of the channel keep no such record.
TEST_F(RpcChannel, TensOfThousandsOfCallsOneWay) {
    server = std::make_unique<RecordingService>(names);
    const int count = 33000;
    RpcPeer peer(names, {"burst:Up:" + QString::number(count)});
    ASSERT_TRUE(peer.waitForLine("burst", 60000)) << peer.errorOutput().toStdString();
    ASSERT_TRUE(server->waitForCalls(count));
    EXPECT_EQ(peer.lines().last().value("burst").toInt(), count);
    const Calls calls = server->calls();
    ASSERT_EQ(calls.size(), size_t(count));
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(calls[size_t(i)].value("0").toInt(), i);
    }
    EXPECT_TRUE(server->invoke("Down", 1));
    EXPECT_EQ(peer.finish(), 0);
    EXPECT_EQ(peer.calls(), QList<QJsonObject>{oneParam("Down", 1)});
}

TEST_F(RpcChannel, AClientsSendReturnsAfterTheServerHandledIt) {
    server = std::make_unique<RecordingService>(names);
    server->holdOn(4, 200);
    RpcPeer peer(names, {"invoke:Slow:4", "fill:Fill:1048572", "fill:Fill:1048573"});
    ASSERT_TRUE(peer.waitFor([](const QList<QJsonObject>& lines) {
        int sent = 0;
        for (const QJsonObject& line : lines) {
            sent += line.contains("sent") ? 1 : 0;
        }
        return sent == 3;
    })) << peer.errorOutput().toStdString();
    QList<QJsonObject> sent;
    for (const QJsonObject& line : peer.lines()) {
        if (line.contains("sent")) {
            sent << line;
        }
    }
    EXPECT_TRUE(sent[0].value("sent").toBool());
    EXPECT_GE(sent[0].value("ms").toInt(), 200);
    EXPECT_TRUE(sent[1].value("sent").toBool());
    EXPECT_FALSE(sent[2].value("sent").toBool());
    ASSERT_EQ(server->calls().size(), 2u);
    EXPECT_EQ(server->finished(), 2);
    EXPECT_EQ(server->calls()[1].value("1").toString(), filler(RPCService::kMaxCallSize));
    EXPECT_EQ(peer.finish(), 0);
}

// A process that died in the middle of a call leaves its segment, semaphore
// counts and frame behind: the next process is still the server, and nothing
// of the dead call reaches anyone.
TEST_F(RpcChannel, ADeadProcessesLeftoversMakeNoClientAndNoCall) {
    {
        RpcPeer dead(names, {"timeout:30000", "invoke:Stale:1"});
        ASSERT_TRUE(dead.waitForLine("role")) << dead.errorOutput().toStdString();
        EXPECT_EQ(dead.lines().value(0), QJsonObject({{"role", "server"}}));
        QThread::msleep(100);
        dead.kill();
    }
    // Looked at without attaching: letting go of a segment nobody holds removes it.
    ASSERT_TRUE(NamedSemaphore::exists(names.svrWrite));
    server = std::make_unique<RecordingService>(names);
    EXPECT_TRUE(server->isServerSide());
    // The dead process's signal for its unread frame is gone with it.
    EXPECT_FALSE(NamedSemaphore(names.svrWrite).tryAcquire());
    client = std::make_unique<RecordingService>(names);
    EXPECT_FALSE(client->waitForCalls(1, 200));
    EXPECT_TRUE(server->invoke("Fresh", 2));
    EXPECT_TRUE(client->invoke("Fresh", 3));
    EXPECT_EQ(client->calls(), Calls{oneParam("Fresh", 2)});
    EXPECT_EQ(server->calls(), Calls{oneParam("Fresh", 3)});
}

}  // namespace

namespace {

// A call made while the other side still handles the previous one waits its
// turn instead of being dropped: both are delivered, in order.
TEST_F(RpcChannel, ASecondCallWaitsForTheFirstsHandlerInsteadOfBeingDropped) {
    openBoth();
    server->setSendTimeout(3000);
    client->holdOn(1, 300);
    auto first = std::async(std::launch::async, [&] { return server->invoke("First", 1); });
    ASSERT_TRUE(client->waitForCalls(1));
    QElapsedTimer timer;
    timer.start();
    auto second = std::async(std::launch::async, [&] { return server->invoke("Second", 2); });
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    EXPECT_GE(timer.elapsed(), 200);
    EXPECT_EQ(client->calls(), (Calls{oneParam("First", 1), oneParam("Second", 2)}));
}

// The survivor of a crash (this process) and a newly started peer find each
// other without the survivor starting again: the call the dead process had
// taken is reported as not delivered, the new process takes the free role,
// and calls flow both ways again, none lost or twice.
class RpcRecovery : public RpcChannel, public ::testing::WithParamInterface<bool> {};

TEST_P(RpcRecovery, AfterAPeerIsKilledInTheMiddleOfACallANewOneTakesItsPlace) {
    const bool serverDies = GetParam();
    const char* deadRole = serverDies ? "server" : "client";
    std::unique_ptr<RecordingService>& survivor = serverDies ? client : server;
    std::unique_ptr<RpcPeer> dead;
    if (serverDies) {
        dead = std::make_unique<RpcPeer>(names, QStringList{"hold:1:20000"});
        ASSERT_TRUE(dead->waitForLine("role")) << dead->errorOutput().toStdString();
        survivor = std::make_unique<RecordingService>(names);
    } else {
        survivor = std::make_unique<RecordingService>(names);
        dead = std::make_unique<RpcPeer>(names, QStringList{"hold:1:20000"});
        ASSERT_TRUE(dead->waitForLine("role")) << dead->errorOutput().toStdString();
    }
    EXPECT_EQ(dead->lines().value(0).value("role").toString(), deadRole);
    EXPECT_EQ(survivor->isServerSide(), !serverDies);
    survivor->setSendTimeout(3000);

    auto dying = std::async(std::launch::async, [&] { return survivor->invoke("Dying", 1); });
    ASSERT_TRUE(dead->waitForCalls(1));
    QElapsedTimer sinceKill;
    sinceKill.start();
    dead->kill();
    EXPECT_FALSE(dying.get());
    EXPECT_LT(sinceKill.elapsed(), 1500);

    QElapsedTimer sinceStart;
    sinceStart.start();
    RpcPeer next(names, {});
    ASSERT_TRUE(next.waitForLine("role")) << next.errorOutput().toStdString();
    EXPECT_EQ(next.lines().value(0).value("role").toString(), deadRole);
    ASSERT_TRUE(survivor->invoke("There", 2));
    next.act("invoke:Back:3");
    ASSERT_TRUE(survivor->waitForCalls(1));
    const qint64 recovered = sinceStart.elapsed();
    EXPECT_LT(recovered, 5000);
    std::printf(
        "%s killed: calls flow both ways %lld ms after the new peer started, %lld ms "
        "after the kill\n",
        deadRole, static_cast<long long>(recovered), static_cast<long long>(sinceKill.elapsed()));

    const int count = 100;
    next.act("burst:Up:" + QByteArray::number(count));
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(survivor->invoke("Down", i, QStringLiteral("n")));
    }
    ASSERT_TRUE(next.waitForLine("burst", 10000));
    ASSERT_TRUE(survivor->waitForCalls(size_t(count) + 1));
    EXPECT_EQ(next.finish(), 0);

    Calls up{oneParam("Back", 3)};
    QList<QJsonObject> down{oneParam("There", 2)};
    for (int i = 0; i < count; ++i) {
        up.push_back(twoParam("Up", i, "n"));
        down << twoParam("Down", i, "n");
    }
    EXPECT_EQ(survivor->calls(), up);
    EXPECT_EQ(next.calls(), down);
}

INSTANTIATE_TEST_SUITE_P(WhicheverSideDies, RpcRecovery, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ServerKilled" : "ClientKilled";
                         });

}  // namespace

namespace {

qint64 sentAt(const QJsonObject& line) {
    return qint64(line.value("at").toDouble());
}

QList<QJsonObject> sentLines(RpcPeer& peer) {
    QList<QJsonObject> out;
    for (const QJsonObject& line : peer.lines()) {
        if (line.contains("sent")) {
            out << line;
        }
    }
    return out;
}

// A peer's call outlasts its time-out (taken, so waited for) and the peer dies
// while it is handled. The answer that comes late belongs to that call: the
// next peer's calls are each handled once, and each is reported delivered only
// after it was handled.
TEST_F(RpcChannel, ALateAnswerToADeadPeersCallIsNotTakenForTheNextPeers) {
    server = std::make_unique<RecordingService>(names);
    server->holdOn(1, 1500);
    server->setInHandler([](const QJsonObject& call) {
        if (call.value("0").toInt() == 2) {
            QThread::msleep(200);
        }
    });
    {
        RpcPeer dying(names, {"timeout:150", "invoke:Slow:1:x"});
        ASSERT_TRUE(server->waitForCalls(1)) << dying.errorOutput().toStdString();
        dying.kill();
    }
    RpcPeer next(names, {"timeout:5000", "invoke:First:2:a", "invoke:Second:3:b"});
    ASSERT_TRUE(next.waitFor(
        [](const QList<QJsonObject>& lines) {
            int sent = 0;
            for (const QJsonObject& line : lines) {
                sent += line.contains("sent") ? 1 : 0;
            }
            return sent == 2;
        },
        10000))
        << next.errorOutput().toStdString();
    ASSERT_TRUE(server->waitForCalls(3));
    EXPECT_EQ(next.finish(), 0);

    const QList<QJsonObject> sent = sentLines(next);
    EXPECT_TRUE(sent.value(0).value("sent").toBool());
    EXPECT_TRUE(sent.value(1).value("sent").toBool());
    EXPECT_EQ(server->calls(), (Calls{twoParam("Slow", 1, "x"), twoParam("First", 2, "a"),
                                      twoParam("Second", 3, "b")}));
    const std::vector<RecordingService::Moments> moments = server->moments();
    ASSERT_EQ(moments.size(), 3u);
    EXPECT_GE(sentAt(sent.value(0)), moments[1].finished)
        << "the first call was reported delivered before it was handled";
}

// The other side's call is taken by this end and outlasts its sender's
// time-out before this end has read it: its sender waits on, and this end's
// own call waits for the frame to be read rather than write over it.
TEST_F(RpcChannel, AFrameTakenButNotYetReadIsNotWrittenOver) {
    openBoth();
    client->setSendTimeout(150);
    server->setSendTimeout(5000);
    server->holdNextTaken();
    auto theirs = std::async(std::launch::async, [&] { return client->invoke("Theirs", 1); });
    ASSERT_TRUE(server->waitTakenHeld());
    auto mine = std::async(std::launch::async, [&] { return server->invoke("Mine", 2); });
    // Long enough for the call to have written over the frame, if it does,
    // and for the other side's sender to have given up, if it does.
    EXPECT_EQ(mine.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_EQ(theirs.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    server->releaseTaken();
    EXPECT_TRUE(theirs.get());
    EXPECT_TRUE(mine.get());
    ASSERT_TRUE(server->waitForCalls(1));
    ASSERT_TRUE(client->waitForCalls(1));
    EXPECT_EQ(server->calls(), Calls{oneParam("Theirs", 1)});
    EXPECT_EQ(client->calls(), Calls{oneParam("Mine", 2)});
}

}  // namespace
