// Both roles inside this process, with the client role's process exit replaced,
// for what cannot be watched from outside a process.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "BusyListener.h"
#include "IPCProxy.h"
#include "InfoLogCapture.h"
#include "PeerProcess.h"

namespace {

using Message = QPair<int, QString>;

QStringList* captured = nullptr;

void capture(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (captured && type == QtInfoMsg) {
        captured->append(msg);
    }
}

class IpcClientRole : public ::testing::Test {
protected:
    void SetUp() override {
        server.setSocketName(name);
        server.open(true);
        client = std::make_unique<IPCProxy>();
        client->setSocketName(name);
        client->setExitAction([this](int code) { exits.append(code); });
        client->open(false);
    }

    // Waits until the server holds the client as its peer.
    bool connected() {
        client->send(0, "hello");
        return waitUntil([&] { return serverSpy.count() == 1; });
    }

    const QString name = uniqueSocketName();
    IPCProxy server;
    QSignalSpy serverSpy{&server, &IPCProxy::sig_ipc};
    std::unique_ptr<IPCProxy> client;
    QList<int> exits;
};

TEST_F(IpcClientRole, FramesTravelBothWays) {
    QSignalSpy clientSpy(client.get(), &IPCProxy::sig_ipc);
    ASSERT_TRUE(connected());
    server.send(13, R"({"rescode_":200})");
    server.send(4, "");
    ASSERT_TRUE(waitUntil([&] { return clientSpy.count() == 2; }));
    EXPECT_EQ(clientSpy[0], (QList<QVariant>{13, R"({"rescode_":200})"}));
    EXPECT_EQ(clientSpy[1], (QList<QVariant>{4, ""}));
    EXPECT_TRUE(exits.isEmpty());
}

TEST_F(IpcClientRole, TheServerGoingAwayEndsTheClientWithZero) {
    ASSERT_TRUE(connected());
    server.close();
    ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); }));
    EXPECT_EQ(exits, QList<int>{0});
}

TEST_F(IpcClientRole, ClosingTheClientEndsItWithZero) {
    ASSERT_TRUE(connected());
    client->close();
    ASSERT_TRUE(waitUntil([&] { return !exits.isEmpty(); }));
    EXPECT_EQ(exits, QList<int>{0});
}

TEST_F(IpcClientRole, DestroyingTheChannelDoesNotEndTheProcess) {
    ASSERT_TRUE(connected());
    client.reset();
    QTest::qWait(50);
    EXPECT_TRUE(exits.isEmpty());
}

TEST_F(IpcClientRole, OnlyTheClientRoleLogsWhatItReceives) {
    ASSERT_TRUE(connected());
    QSignalSpy clientSpy(client.get(), &IPCProxy::sig_ipc);
    QStringList lines;
    captured = &lines;
    QtMessageHandler previous = qInstallMessageHandler(capture);
    server.send(12, "m");
    client->send(13, "ack");
    const bool arrived =
        waitUntil([&] { return clientSpy.count() == 1 && serverSpy.count() == 2; });
    qInstallMessageHandler(previous);
    captured = nullptr;
    ASSERT_TRUE(arrived);
    EXPECT_EQ(lines, QStringList{R"(IPC::recv {"data":"m","type":12}@VEKPC)"});
}

// Each read is logged as the frames it completed, each with its separator:
// not the empty frames between separators, not the start of a frame still
// on its way. However the reads fall, the lines add up to the frames.
TEST_F(IpcClientRole, TheLogHoldsTheFramesEachWithItsSeparator) {
    ASSERT_TRUE(connected());
    QLocalSocket* toClient = server.findChild<QLocalSocket*>();
    ASSERT_NE(toClient, nullptr);
    QSignalSpy clientSpy(client.get(), &IPCProxy::sig_ipc);
    QStringList lines;
    captured = &lines;
    QtMessageHandler previous = qInstallMessageHandler(capture);
    const QByteArray a = R"({"data":"a","type":1})";
    const QByteArray b = R"({"data":"b","type":2})";
    const QByteArray c = R"({"data":"c","type":3})";
    toClient->write("@VEKPC" + a + "@VEKPC@VEKPC" + b + "@VEKPC" + c.left(5));
    toClient->flush();
    const bool firstTwo = waitUntil([&] { return clientSpy.count() == 2; });
    toClient->write(c.mid(5) + "@VEKPC");
    toClient->flush();
    const bool third = waitUntil([&] { return clientSpy.count() == 3; });
    qInstallMessageHandler(previous);
    captured = nullptr;
    ASSERT_TRUE(firstTwo);
    ASSERT_TRUE(third);
    QString logged;
    for (const QString& line : lines) {
        ASSERT_TRUE(line.startsWith("IPC::recv ")) << line.toStdString();
        logged += line.mid(10);
    }
    EXPECT_EQ(logged, QString(a + "@VEKPC" + b + "@VEKPC" + c + "@VEKPC"));
}

TEST_F(IpcClientRole, AReopenInTheSameRoleKeepsTheConnection) {
    ASSERT_TRUE(connected());
    client->open(false);
    server.open(true);
    client->send(9, "still");
    ASSERT_TRUE(waitUntil([&] { return serverSpy.count() == 2; }));
    EXPECT_EQ(serverSpy[1], (QList<QVariant>{9, "still"}));
}

}  // namespace

namespace {

// A frame sent while the client is still connecting is reported not sent,
// logged, and never written later; once connected, frames go out.
TEST(IpcClientConnecting, AFrameSentWhileConnectingIsReportedNotSentAndNeverWritten) {
    const QString name = uniqueSocketName();
    BusyListener listener(name);
    ASSERT_TRUE(listener.ok());
    IPCProxy client;
    QList<int> exits;
    client.setSocketName(name);
    client.setExitAction([&](int code) { exits.append(code); });
    client.open(false);
    QLocalSocket* socket = client.findChild<QLocalSocket*>();
    ASSERT_NE(socket, nullptr);
    ASSERT_EQ(socket->state(), QLocalSocket::ConnectingState);
    {
        InfoLogCapture log;
        EXPECT_FALSE(client.send(13, "early"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(log.has("IPC::send error")) << log.lines.join('\n').toStdString();
    }
    ASSERT_TRUE(listener.acceptClient());
    ASSERT_TRUE(waitUntil([&] { return socket->state() == QLocalSocket::ConnectedState; }));
    EXPECT_TRUE(client.send(13, "late"));
    EXPECT_EQ(listener.received(300), QByteArray(R"({"data":"late","type":13}@VEKPC)"));
    EXPECT_TRUE(exits.isEmpty());
}

// A client that cannot reach any server stays unconnected; each of its sends
// is reported not sent and logs the socket's error.
TEST(IpcClientConnecting, AnUnconnectedClientLogsEachSendError) {
    IPCProxy client;
    client.setSocketName(uniqueSocketName());
    client.setExitAction([](int) {});
    client.open(false);
    QLocalSocket* socket = client.findChild<QLocalSocket*>();
    ASSERT_NE(socket, nullptr);
    ASSERT_TRUE(waitUntil([&] { return socket->state() == QLocalSocket::UnconnectedState; }));
    InfoLogCapture log;
    EXPECT_FALSE(client.send(4, "{}"));
    EXPECT_FALSE(client.send(13, "ack"));
    QCoreApplication::processEvents();
    EXPECT_EQ(log.count("IPC::send error"), 2) << log.lines.join('\n').toStdString();
}

}  // namespace
