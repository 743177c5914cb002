// The channel between two real processes: this test process in the server role,
// ipc_peer in the client role.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "IPCProxy.h"
#include "InfoLogCapture.h"
#include "PeerProcess.h"
#include "ResidentMemory.h"
#include "platform/PrivateFolder.h"

namespace {

using Message = QPair<int, QString>;
using Messages = QList<Message>;

const char kEnd[] = R"(raw:{"data":"end","type":14}@VEKPC)";

class IpcChannel : public ::testing::Test {
protected:
    void SetUp() override {
        proxy.setSocketName(name);
        proxy.open(true);
    }

    std::unique_ptr<PeerProcess> startPeer(const QStringList& actions) {
        return std::make_unique<PeerProcess>(name, actions);
    }

    Messages received() const {
        Messages out;
        for (const QList<QVariant>& args : ipcSpy) {
            out.append(qMakePair(args[0].toInt(), args[1].toString()));
        }
        return out;
    }
    QStringList texts() const {
        QStringList out;
        for (const QList<QVariant>& args : textSpy) {
            out << args[0].toString();
        }
        return out;
    }
    bool waitForReceived(int count, int timeoutMs = 5000) {
        return waitUntil([&] { return ipcSpy.count() >= count; }, timeoutMs);
    }
    // Waits for the peer's "hello" frame, after which the server holds it as peer.
    bool handshake() {
        const int before = ipcSpy.count();
        return waitUntil([&] { return ipcSpy.count() > before; }) &&
               received().at(before) == Message(0, "hello");
    }

    const QString name = uniqueSocketName();
    IPCProxy proxy;
    QSignalSpy ipcSpy{&proxy, &IPCProxy::sig_ipc};
    QSignalSpy textSpy{proxy.findChild<IPC*>(), &IPC::newMsg};
};

TEST_F(IpcChannel, TwoFramesInOneReadArriveInOrder) {
    auto peer = startPeer({R"(raw:{"data":"A","type":1}@VEKPC{"data":"B","type":2}@VEKPC)"});
    ASSERT_TRUE(waitForReceived(2));
    EXPECT_EQ(texts(), (QStringList{R"({"data":"A","type":1})", R"({"data":"B","type":2})"}));
    EXPECT_EQ(received(), (Messages{{1, "A"}, {2, "B"}}));
}

TEST_F(IpcChannel, EachBodyGivesAtMostOneMessage) {
    struct Case {
        const char* wire;
        Messages expected;
    };
    const Case cases[] = {
        {"@VEKPC@VEKPC", {}},
        {R"({"type":13}@VEKPC)", {{13, ""}}},
        {R"({"data":"x"}@VEKPC)", {{0, "x"}}},
        {R"({"data":"x","type":"13"}@VEKPC)", {{0, "x"}}},
        {R"({"data":7,"type":5}@VEKPC)", {{5, ""}}},
        {R"([{"data":"x","type":4}]@VEKPC)", {}},
        {R"(not json@VEKPC)", {}},
        {R"({}@VEKPC)", {}},
        {R"({"data":"cut","type":2@VEKPC)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wire);
        ipcSpy.clear();
        auto peer = startPeer({QString("raw:") + c.wire, kEnd});
        ASSERT_TRUE(waitForReceived(c.expected.size() + 1));
        EXPECT_EQ(received(), (c.expected + Messages{{14, "end"}}));
    }
}

TEST_F(IpcChannel, OnlySeparatorsGiveNoText) {
    auto peer = startPeer({"raw:@VEKPC@VEKPC", kEnd});
    ASSERT_TRUE(waitForReceived(1));
    EXPECT_EQ(texts(), QStringList{R"({"data":"end","type":14})"});
}

// A frame whose bytes come in two reads arrives once and whole, wherever the
// cut falls: inside the JSON, inside a multi-byte character, inside the separator.
TEST_F(IpcChannel, AFrameSplitAcrossReadsArrivesOnceWhole) {
    const QByteArray frame = QByteArray(R"({"data":"€ ü 名","type":12})") + "@VEKPC";
    const int inEuro = frame.indexOf("\xE2\x82\xAC") + 2;
    const struct {
        const char* where;
        int cut;
    } cuts[] = {
        {"inside the JSON", 5},
        {"inside a multi-byte character", inEuro},
        {"inside the separator", frame.size() - 3},
    };
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.where);
        ipcSpy.clear();
        textSpy.clear();
        auto peer = startPeer({"hex:" + frame.left(c.cut).toHex(), "sleep:150",
                               "hex:" + frame.mid(c.cut).toHex(), kEnd});
        ASSERT_TRUE(waitForReceived(2));
        EXPECT_EQ(received(), (Messages{{12, QString::fromUtf8("€ ü 名")}, {14, "end"}}));
        EXPECT_EQ(textSpy.count(), 2);
    }
}

TEST_F(IpcChannel, FramesOfTheChannelsOwnFramingReachTheServer) {
    auto peer = startPeer({"send:12:first", "send:13:", "send:7:[{\"id\":\"a@VEKPCb\"}]"});
    ASSERT_TRUE(waitForReceived(3));
    EXPECT_EQ(received(), (Messages{{12, "first"}, {13, ""}, {7, R"([{"id":"a@VEKPCb"}])"}}));
}

TEST_F(IpcChannel, SendsBeforeAnyPeerAreDropped) {
    proxy.send(13, "before");
    auto peer = startPeer({"send:0:hello", "wait:1", "exit:0"});
    ASSERT_TRUE(handshake());
    const QString text = QString::fromUtf8("line1\nline2 @VEKPC \"q\" 名");
    proxy.send(12, text);
    ASSERT_TRUE(peer->waitForExit());
    EXPECT_EQ(peer->messages(), (Messages{{12, text}}));
}

TEST_F(IpcChannel, AfterThePeerLeavesSendsAreDroppedUntilTheNextConnection) {
    // The first peer leaves in the middle of a frame; nothing of it may reach
    // the frames of the next peer.
    auto first = startPeer({"send:0:hello", R"(raw:{"data":"stale)", "close"});
    ASSERT_TRUE(handshake());
    ASSERT_TRUE(first->waitForExit());
    EXPECT_EQ(first->exitCode(), 0);
    QTest::qWait(50);  // let the server see the disconnection
    proxy.send(12, "lost");

    const int before = ipcSpy.count();
    auto second = startPeer({"send:0:hello", R"(raw:{"data":"clean","type":9}@VEKPC)", "wait:1"});
    ASSERT_TRUE(waitForReceived(before + 2));
    EXPECT_EQ(received().mid(before), (Messages{{0, "hello"}, {9, "clean"}}));
    proxy.send(12, "kept");
    ASSERT_TRUE(second->waitForMessages(1));
    EXPECT_EQ(second->messages(), (Messages{{12, "kept"}}));
}

TEST_F(IpcChannel, ANewerConnectionTakesThePeersPlace) {
    auto first = startPeer({"send:0:hello"});
    ASSERT_TRUE(handshake());
    auto second = startPeer({"send:0:hello"});
    ASSERT_TRUE(handshake());
    proxy.send(12, "to the newer");
    ASSERT_TRUE(second->waitForMessages(1));
    EXPECT_EQ(second->messages(), (Messages{{12, "to the newer"}}));
    // The earlier connection is let go, and its client role ends with it.
    ASSERT_TRUE(first->waitForExit());
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_TRUE(first->messages().isEmpty());
}

TEST_F(IpcChannel, TheClientProcessEndsWithZeroWhenTheServerGoesAway) {
    auto peer = startPeer({"send:0:hello"});
    ASSERT_TRUE(handshake());
    EXPECT_TRUE(peer->running());
    proxy.close();
    ASSERT_TRUE(peer->waitForExit());
    EXPECT_EQ(peer->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(peer->exitCode(), 0);
}

TEST_F(IpcChannel, AClientThatCannotConnectStaysUpWithoutRetrying) {
    auto peer = std::make_unique<PeerProcess>(uniqueSocketName(),
                                              QStringList{"sleep:200", "send:0:x", "exit:7"});
    ASSERT_TRUE(peer->waitForExit());
    EXPECT_EQ(peer->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(peer->exitCode(), 7);
    EXPECT_TRUE(received().isEmpty());
}

}  // namespace

#ifndef __has_feature
#define __has_feature(x) 0
#endif

namespace {

// A peer that streams 64 MiB without a separator: what is kept stays within
// the bound, the half frame is dropped, and the frame after the next
// separator arrives whole.
TEST_F(IpcChannel, AFrameWithoutEndKeepsMemoryBoundedAndTheNextFrameArrives) {
    IPC* ipc = proxy.findChild<IPC*>();
    const qint64 before = residentKb();
    auto peer = startPeer(
        {"send:0:hello", "flood:67108864", R"(raw:@VEKPC{"data":"after","type":12}@VEKPC)", kEnd});
    int kept = 0;
    qint64 resident = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            kept = qMax(kept, ipc->pendingSize());
            resident = qMax(resident, residentKb());
            return ipcSpy.count() >= 3;
        },
        60000));
    EXPECT_EQ(received(), (Messages{{0, "hello"}, {12, "after"}, {14, "end"}}));
    EXPECT_LE(kept, IpcFrameSplitter::kMaxPending + (1 << 20) * 4);
    // The 64 MiB kept whole would be 64 MiB and more. (The address sanitizer
    // keeps freed memory aside for a while, so there resident memory tells
    // nothing about what is kept.)
#if !defined(__SANITIZE_ADDRESS__) && !__has_feature(address_sanitizer)
    EXPECT_LT(resident - before, 56 * 1024) << "grew by " << (resident - before) << " KiB";
#else
    static_cast<void>(before);
#endif
}

}  // namespace

namespace {

// The frames a log accounts for as failed: one send error line each, or the
// count of a line for frames the peer's going left unwritten.
int failedFrames(const InfoLogCapture& log) {
    int failed = log.count("IPC::send error");
    static const QRegularExpression notWritten(QStringLiteral("^IPC: (\\d+) frames not written"));
    for (const QString& line : log.lines) {
        const QRegularExpressionMatch match = notWritten.match(line);
        if (match.hasMatch()) {
            failed += match.captured(1).toInt();
        }
    }
    return failed;
}

// Every send that fails says so once: with no peer at all, and when the peer
// goes in the same turn as frames the server took for it.
TEST_F(IpcChannel, EveryFailedSendIsLoggedOnce) {
    {
        InfoLogCapture log;
        EXPECT_FALSE(proxy.send(13, "nobody"));
        EXPECT_FALSE(proxy.send(12, "nobody"));
        QCoreApplication::processEvents();
        EXPECT_EQ(log.count("IPC::send error"), 2) << log.lines.join('\n').toStdString();
    }
    QLocalSocket client;
    client.connectToServer(
        QString::fromStdString(platform::PrivateFolder::pathOf(name.toStdString())));
    ASSERT_TRUE(client.waitForConnected(3000));
    client.write(R"({"data":"hello","type":0}@VEKPC)");
    ASSERT_TRUE(client.waitForBytesWritten(3000));
    ASSERT_TRUE(handshake());
    // The client goes; the server has not looked at its socket since.
    client.abort();
    InfoLogCapture log;
    const int count = 3;
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(proxy.send(12, "late"));
    }
    EXPECT_TRUE(waitUntil([&] { return failedFrames(log) >= count; }, 3000))
        << log.lines.join('\n').toStdString();
    EXPECT_EQ(failedFrames(log), count) << log.lines.join('\n').toStdString();
}

}  // namespace
