// The shared-memory channel with a paired process that speaks only the frames
// and the semaphores (plain_peer, in a process of its own): in either role,
// its calls are handled once and its sends released, and a call to it is
// delivered once it has read it. And what a sender reports of a call whose
// taker, plain or of this system, holds it past the send time-out: delivered
// once answered, not delivered when the taker ends first.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonObject>

#include <future>
#include <memory>
#include <ostream>
#include <string>

#include "RawSide.h"
#include "RecordingService.h"
#include "RpcPeer.h"

namespace {

using Calls = std::vector<QJsonObject>;

QJsonObject call(int i, const QString& id, const QString& function = QStringLiteral("Call")) {
    return QJsonObject{{"function", function}, {"paramSize", 2}, {"0", i}, {"1", id}};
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

class RpcPlainPeer : public ::testing::TestWithParam<bool> {
protected:
    void TearDown() override {
        end.reset();
        EXPECT_EQ(channelLeftovers(names), QStringList());
    }

    RpcNames names = uniqueRpcNames();
    std::unique_ptr<RecordingService> end;
};

TEST_P(RpcPlainPeer, CallsBothWaysAreHandledOnceAndReportedDelivered) {
    const bool plainIsServer = GetParam();
    if (!plainIsServer) {
        end = std::make_unique<RecordingService>(names);
    }
    RpcPeer plain(names, {}, QStringLiteral("plain_peer"));
    ASSERT_TRUE(plain.waitForLine("role")) << plain.errorOutput().toStdString();
    if (plainIsServer) {
        end = std::make_unique<RecordingService>(names);
    }
    EXPECT_EQ(plain.lines().value(0).value("role").toString(), plainIsServer ? "server" : "client");
    ASSERT_TRUE(end->isAttached());
    EXPECT_EQ(end->isServerSide(), !plainIsServer);

    // In turns: its calls, then this end's, then both again.
    const int count = 40;
    Calls fromPlain;
    QList<QJsonObject> toPlain;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const QString prefix = QStringLiteral("P%1").arg(round);
        plain.act(QStringLiteral("calls:%1:%2").arg(prefix).arg(count).toUtf8());
        for (int i = 0; i < count; ++i) {
            fromPlain.push_back(call(i, prefix + "-" + QString::number(i)));
        }
        ASSERT_TRUE(plain.waitFor([&](const QList<QJsonObject>&) {
            return sentLines(plain).size() == int(fromPlain.size());
        })) << plain.errorOutput().toStdString();
        for (const QJsonObject& line : sentLines(plain)) {
            EXPECT_TRUE(line.value("sent").toBool()) << line.value("id").toString().toStdString();
        }
        EXPECT_EQ(end->calls(), fromPlain);

        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("S%1-%2").arg(round).arg(i);
            EXPECT_TRUE(end->invoke("Call", i, id)) << id.toStdString();
            toPlain << call(i, id);
        }
        ASSERT_TRUE(plain.waitForCalls(toPlain.size()));
        EXPECT_EQ(plain.calls(), toPlain);
    }
    EXPECT_EQ(plain.finish(), 0);
    EXPECT_EQ(end->calls(), fromPlain);
    EXPECT_EQ(plain.calls(), toPlain);
}

INSTANTIATE_TEST_SUITE_P(EitherRole, RpcPlainPeer, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "PlainPeerIsServer" : "PlainPeerIsClient";
                         });

// The taker of a call holds it past the sender's time-out, before reading it
// or inside its handler, and either answers in the end or is killed first.
struct TakerCase {
    const char* name;
    const char* program;
    QStringList actions;
    // The line the peer prints once it holds the call.
    const char* holding;
    bool killed;
};

void PrintTo(const TakerCase& c, std::ostream* out) {
    *out << c.name;
}

class RpcTaker : public ::testing::TestWithParam<TakerCase> {
protected:
    void TearDown() override {
        end.reset();
        EXPECT_EQ(channelLeftovers(names), QStringList());
    }

    RpcNames names = uniqueRpcNames();
    std::unique_ptr<RecordingService> end;
};

TEST_P(RpcTaker, ACallIsReportedByWhatBecameOfIt) {
    const TakerCase& c = GetParam();
    end = std::make_unique<RecordingService>(names);
    end->setSendTimeout(150);
    RpcPeer peer(names, c.actions, QString::fromLatin1(c.program));
    ASSERT_TRUE(peer.waitForLine("role")) << peer.errorOutput().toStdString();
    QElapsedTimer timer;
    timer.start();
    auto sent = std::async(std::launch::async, [&] { return end->invoke("Held", 1, "x"); });
    ASSERT_TRUE(peer.waitForLine(QString::fromLatin1(c.holding)))
        << peer.errorOutput().toStdString();
    if (c.killed) {
        // Well past the time-out, the sender still waits for its taker.
        EXPECT_EQ(sent.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout);
        peer.kill();
        EXPECT_FALSE(sent.get());
    } else {
        EXPECT_TRUE(sent.get());
        // Reported delivered only once its handler has returned.
        EXPECT_GE(timer.elapsed(), 600);
        EXPECT_EQ(peer.finish(), 0);
    }
    // The channel goes on with a new peer of the same kind.
    RpcPeer next(names, {}, QString::fromLatin1(c.program));
    ASSERT_TRUE(next.waitForLine("role")) << next.errorOutput().toStdString();
    EXPECT_TRUE(end->invoke("After", 2, "y"));
    ASSERT_TRUE(next.waitForCalls(1));
    EXPECT_EQ(next.calls(), QList<QJsonObject>{call(2, "y", "After")});
    EXPECT_EQ(next.finish(), 0);
}

const TakerCase kTakers[] = {
    {"OursEndsBeforeReading", "rpc_peer", {"holdtake:5000"}, "taken", true},
    {"OursEndsInsideItsHandler", "rpc_peer", {"hold:1:5000"}, "call", true},
    {"OursAnswersLate", "rpc_peer", {"hold:1:600"}, "call", false},
    {"PlainEndsBeforeReading", "plain_peer", {"holdtake:5000"}, "taken", true},
    {"PlainEndsInsideItsHandler", "plain_peer", {"hold:5000"}, "call", true},
    {"PlainAnswersLate", "plain_peer", {"hold:600"}, "call", false},
};

INSTANTIATE_TEST_SUITE_P(Takers, RpcTaker, ::testing::ValuesIn(kTakers),
                         [](const ::testing::TestParamInfo<TakerCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
