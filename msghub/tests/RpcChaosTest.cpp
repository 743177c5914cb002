// The shared-memory channel while its peers come and go: this process keeps
// one end open and calls through it all along, while rpc_peer processes take
// the other end one after another, call back, and are killed at random
// moments or end on their own; handlers on both sides are now and then slower
// than the other side's send time-out, and some calls are held between their
// taking and their reading. Every call carries an id of its own. Whatever
// happens, a call reported delivered was handled exactly once, by the other
// side, and no call was handled twice: a taker that ends before it answers
// leaves its call not delivered, never delivered and lost.
//
// Each run prints its seed. CORVALA_RPC_CHAOS_SEED replays a seed (timing
// still varies from run to run); CORVALA_RPC_CHAOS_MS sets how long the run
// with a fresh seed goes on (3000 ms by default). A seed that once failed
// joins the fixed seeds below.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonObject>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "ChaosCaller.h"
#include "RawSide.h"
#include "RecordingService.h"
#include "RpcPeer.h"

namespace {

const int kDefaultRunMs = 3000;
const int kFixedSeedRunMs = 1500;

int runMs(bool freshSeed) {
    if (!freshSeed) {
        return kFixedSeedRunMs;
    }
    const char* given = std::getenv("CORVALA_RPC_CHAOS_MS");
    return given && std::atoi(given) > 0 ? std::atoi(given) : kDefaultRunMs;
}

unsigned freshSeed() {
    const char* given = std::getenv("CORVALA_RPC_CHAOS_SEED");
    if (given && *given) {
        return unsigned(std::strtoul(given, nullptr, 10));
    }
    return std::random_device{}();
}

struct Params {
    unsigned seed;
    bool fresh;
    bool survivorIsServer;
};

void PrintTo(const Params& params, std::ostream* out) {
    *out << (params.fresh ? std::string("a fresh seed") : "seed " + std::to_string(params.seed))
         << (params.survivorIsServer ? ", the server survives" : ", the client survives");
}

class RpcChaos : public ::testing::TestWithParam<Params> {};

TEST_P(RpcChaos, EveryCallReportedDeliveredIsHandledOnceByTheOtherSide) {
    const unsigned seed = GetParam().fresh ? freshSeed() : GetParam().seed;
    const bool survivorIsServer = GetParam().survivorIsServer;
    const int duration = runMs(GetParam().fresh);
    std::printf("rpc chaos: seed %u (CORVALA_RPC_CHAOS_SEED=%u to replay), %s survives, %d ms\n",
                seed, seed, survivorIsServer ? "the server" : "the client", duration);
    std::fflush(stdout);
    std::mt19937 random(seed);
    const auto between = [&](int low, int high) {
        return low + int(random() % unsigned(high - low + 1));
    };

    const RpcNames names = uniqueRpcNames();
    std::vector<std::unique_ptr<RpcPeer>> peers;
    // Whether the peer ends on its own once its calls are made.
    std::vector<bool> ending;
    int sequence = 0;
    const auto nextPeer = [&] {
        const QString prefix = QStringLiteral("P%1").arg(sequence++);
        const int timeout = between(40, 200);
        QStringList actions{
            "timeout:" + QString::number(timeout),
            QStringLiteral("slow:%1:%2:%3").arg(random()).arg(between(0, 20)).arg(between(20, 300)),
            // Some calls are held between their taking and their reading, so
            // that a peer is killed with a call taken and not yet handled.
            QStringLiteral("slowtake:%1:%2:%3")
                .arg(random())
                .arg(between(0, 20))
                .arg(between(20, 300)),
        };
        // Now and then a peer that ends on its own after a few calls.
        const bool ends = random() % 5 == 0;
        const int count = ends ? between(1, 8) : 1000000;
        ending.push_back(ends);
        actions << QStringLiteral("calls:%1:%2:%3").arg(prefix).arg(count).arg(between(0, 2));
        peers.push_back(std::make_unique<RpcPeer>(names, actions));
    };

    std::unique_ptr<RecordingService> survivor;
    if (!survivorIsServer) {
        nextPeer();
        ASSERT_TRUE(peers.back()->waitForLine("role")) << peers.back()->errorOutput().toStdString();
    }
    survivor = std::make_unique<RecordingService>(names);
    ASSERT_EQ(survivor->isServerSide(), survivorIsServer);
    survivor->setSendTimeout(between(40, 200));
    // This end's handlers are slow at random too, drawn on its receive thread.
    auto handlerRandom = std::make_shared<std::minstd_rand>(random());
    const int slowPercent = between(5, 30);
    survivor->setInHandler([handlerRandom, slowPercent](const QJsonObject&) {
        if (int((*handlerRandom)() % 100) < slowPercent) {
            QThread::msleep(1 + (*handlerRandom)() % 400);
        }
    });
    ChaosCaller caller(*survivor, random());

    QElapsedTimer elapsed;
    elapsed.start();
    if (survivorIsServer) {
        nextPeer();
    }
    while (elapsed.elapsed() < duration) {
        RpcPeer& peer = *peers.back();
        peer.collect(between(10, 250));
        if (!ending.back() || peer.finish(3000) < 0) {
            peer.kill();
        }
        nextPeer();
    }
    peers.back()->collect(between(10, 300));
    peers.back()->kill();
    caller.stop();
    // A call taken just now is handed to its handler in a moment.
    QThread::msleep(100);
    survivor->setInHandler(nullptr);

    // What each side handled, and what the peers were told of their calls.
    std::map<QString, int> handledBySurvivor;
    for (const QJsonObject& call : survivor->calls()) {
        ++handledBySurvivor[call.value("1").toString()];
    }
    std::map<QString, int> handledByPeers;
    ChaosCaller::Outcome peersOutcome;
    for (const auto& peer : peers) {
        for (const QJsonObject& line : peer->lines()) {
            if (line.contains("call")) {
                ++handledByPeers[line.value("call").toObject().value("1").toString()];
            } else if (line.contains("id")) {
                const QString id = line.value("id").toString();
                (line.value("sent").toBool() ? peersOutcome.delivered : peersOutcome.notDelivered)
                    .insert(id);
            }
        }
    }
    const ChaosCaller::Outcome survivorOutcome = caller.outcome();

    for (const auto& handled : handledBySurvivor) {
        EXPECT_TRUE(handled.first.startsWith("P"))
            << "this end handled its own call " << handled.first.toStdString();
        EXPECT_EQ(handled.second, 1) << handled.first.toStdString() << " handled more than once";
    }
    for (const auto& handled : handledByPeers) {
        EXPECT_TRUE(handled.first.startsWith("S"))
            << "a peer handled its own call " << handled.first.toStdString();
        EXPECT_EQ(handled.second, 1) << handled.first.toStdString() << " handled more than once";
    }
    int lostThisWay = 0;
    for (const QString& id : survivorOutcome.delivered) {
        if (!handledByPeers.count(id) && ++lostThisWay <= 5) {
            ADD_FAILURE() << id.toStdString() << " reported delivered but never handled";
        }
    }
    int lostThatWay = 0;
    for (const QString& id : peersOutcome.delivered) {
        if (!handledBySurvivor.count(id) && ++lostThatWay <= 5) {
            ADD_FAILURE() << id.toStdString() << " reported delivered but never handled";
        }
    }
    EXPECT_EQ(lostThisWay, 0);
    EXPECT_EQ(lostThatWay, 0);
    EXPECT_FALSE(survivorOutcome.delivered.empty());
    EXPECT_FALSE(peersOutcome.delivered.empty());
    std::printf(
        "rpc chaos: seed %u, %d peers; from this end %zu delivered, %zu not; from the peers "
        "%zu delivered, %zu not\n",
        seed, sequence, survivorOutcome.delivered.size(), survivorOutcome.notDelivered.size(),
        peersOutcome.delivered.size(), peersOutcome.notDelivered.size());
    peers.clear();
    survivor.reset();
    EXPECT_EQ(channelLeftovers(names), QStringList());
}

std::string nameOf(const ::testing::TestParamInfo<Params>& info) {
    const std::string role = info.param.survivorIsServer ? "ServerSurvives" : "ClientSurvives";
    return (info.param.fresh ? std::string("FreshSeed")
                             : "Seed" + std::to_string(info.param.seed)) +
           role;
}

INSTANTIATE_TEST_SUITE_P(Fresh, RpcChaos,
                         ::testing::Values(Params{0, true, true}, Params{0, true, false}), nameOf);

// Seeds that once found a call lost or handled twice.
INSTANTIATE_TEST_SUITE_P(Fixed, RpcChaos,
                         ::testing::Values(Params{109021683u, false, true},
                                           Params{2461682483u, false, false},
                                           Params{3801412568u, false, true},
                                           Params{2711137508u, false, false}),
                         nameOf);

}  // namespace
