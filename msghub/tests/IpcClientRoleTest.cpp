// Both roles inside this process, with the client role's process exit replaced,
// for what cannot be watched from outside a process.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "IPCProxy.h"
#include "PeerProcess.h"
#include "platform/PrivateFolder.h"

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

// A listening socket under the channel's name that accepts nobody yet, its
// one place in the queue taken: a client that comes now keeps connecting
// until the listener accepts.
class BusyListener {
public:
    explicit BusyListener(const QString& name)
        : path_(platform::PrivateFolder::pathOf(name.toStdString())) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Only a socket of this user's alone is connected to.
        const mode_t mask = umask(0077);
        ok_ = listener_ >= 0 &&
              bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
              listen(listener_, 0) == 0;
        umask(mask);
        filler_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ok_ = ok_ && filler_ >= 0 &&
              ::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~BusyListener() {
        for (int fd : {accepted_, filler_, listener_}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        unlink(path_.c_str());
    }

    bool ok() const { return ok_; }
    // Accepts the filler and then the client that waited behind it.
    bool acceptClient() {
        const int filler = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (filler < 0) {
            return false;
        }
        ::close(filler);
        for (int tries = 0; tries < 500 && accepted_ < 0; ++tries) {
            QCoreApplication::processEvents();
            accepted_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (accepted_ < 0) {
                QThread::msleep(10);
            }
        }
        return accepted_ >= 0;
    }
    // What the client wrote to the accepted connection within timeoutMs.
    QByteArray received(int timeoutMs) {
        QByteArray out;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            QCoreApplication::processEvents();
            char buffer[4096];
            const ssize_t n = read(accepted_, buffer, sizeof(buffer));
            if (n > 0) {
                out.append(buffer, int(n));
            } else {
                QThread::msleep(5);
            }
        }
        return out;
    }

private:
    std::string path_;
    int listener_ = -1;
    int filler_ = -1;
    int accepted_ = -1;
    bool ok_ = false;
};

struct LogCapture {
    LogCapture() {
        captured = &lines;
        previous = qInstallMessageHandler(capture);
    }
    ~LogCapture() {
        qInstallMessageHandler(previous);
        captured = nullptr;
    }
    bool has(const QString& start) const {
        for (const QString& line : lines) {
            if (line.startsWith(start)) {
                return true;
            }
        }
        return false;
    }
    QStringList lines;
    QtMessageHandler previous;
};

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
        LogCapture log;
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
    LogCapture log;
    EXPECT_FALSE(client.send(4, "{}"));
    EXPECT_FALSE(client.send(13, "ack"));
    QCoreApplication::processEvents();
    int errors = 0;
    for (const QString& line : log.lines) {
        errors += line.startsWith("IPC::send error") ? 1 : 0;
    }
    EXPECT_EQ(errors, 2) << log.lines.join('\n').toStdString();
}

}  // namespace
