// The local socket against another local user (uid 65534, run in a child
// process): a socket of theirs under our name is refused by both roles, and
// neither end trades a frame with a process of theirs.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "IPCProxy.h"
#include "OtherUser.h"
#include "PeerProcess.h"
#include "platform/PrivateFolder.h"

namespace {

const char kForged[] = "{\"data\":\"forged\",\"type\":12}@VEKPC";

// What the other user's process saw, written back through a pipe.
struct Report {
    int connected = 0;
    int bytesRead = 0;
};

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    return address;
}

// Reads from fd until it ends or nothing comes for timeoutMs.
int drain(int fd, int timeoutMs) {
    int total = 0;
    char buffer[4096];
    pollfd waiting{fd, POLLIN, 0};
    while (poll(&waiting, 1, timeoutMs) > 0) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n <= 0) {
            break;
        }
        total += int(n);
    }
    return total;
}

class LocalUserSocket : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = OtherUser::whyUnavailable();
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
        savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
        // Where the other user may make its socket, like /tmp.
        chmod(shared_.path().toLocal8Bit().constData(), 01777);
        ASSERT_EQ(pipe(report_), 0);
        ASSERT_EQ(pipe(ready_), 0);
        server_.setSocketName(name_);
        client_.setSocketName(name_);
        client_.setExitAction([this](int) { ++exits_; });
    }
    void TearDown() override {
        if (child_ > 0) {
            OtherUser::wait(child_, 5000);
        }
        for (int fd : {report_[0], report_[1], ready_[0], ready_[1]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        chmod(runtime_.path().toLocal8Bit().constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", savedRuntime_);
    }

    QString ourPath() const { return runtime_.filePath(name_); }

    // The other user listens on a socket it made, which then lies under our
    // name; it writes a forged frame to whoever connects and counts what it
    // is sent.
    void squat() {
        const std::string theirs = (shared_.path() + "/squat").toStdString();
        child_ = OtherUser::start([&] {
            const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
            const sockaddr_un address = addressOf(theirs);
            if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
                listen(listener, 4) != 0 || write(ready_[1], "r", 1) != 1) {
                return 1;
            }
            Report seen;
            pollfd waiting{listener, POLLIN, 0};
            if (poll(&waiting, 1, 2000) > 0) {
                const int peer = accept(listener, nullptr, nullptr);
                seen.connected = peer >= 0 ? 1 : 0;
                send(peer, kForged, sizeof(kForged) - 1, MSG_NOSIGNAL);
                seen.bytesRead = drain(peer, 1500);
            }
            return write(report_[1], &seen, sizeof(seen)) == sizeof(seen) ? 0 : 1;
        });
        char ready = 0;
        ASSERT_EQ(read(ready_[0], &ready, 1), 1);
        // Moved under our name, still the other user's.
        ASSERT_EQ(rename(theirs.c_str(), ourPath().toLocal8Bit().constData()), 0);
    }

    // Serves events until the other user's process has reported.
    Report reportOf() {
        Report seen;
        pollfd waiting{report_[0], POLLIN, 0};
        waitUntil([&] { return poll(&waiting, 1, 0) > 0; }, 8000);
        EXPECT_EQ(read(report_[0], &seen, sizeof(seen)), ssize_t(sizeof(seen)));
        return seen;
    }

    static uid_t ownerOf(const QString& path) {
        struct stat info {};
        lstat(path.toLocal8Bit().constData(), &info);
        return info.st_uid;
    }

    QTemporaryDir runtime_;
    QTemporaryDir shared_;
    QByteArray savedRuntime_;
    const QString name_ = uniqueSocketName();
    int report_[2] = {-1, -1};
    int ready_[2] = {-1, -1};
    pid_t child_ = -1;
    int exits_ = 0;
    IPCProxy server_;
    IPCProxy client_;
    QSignalSpy serverSpy_{&server_, &IPCProxy::sig_ipc};
    QSignalSpy clientSpy_{&client_, &IPCProxy::sig_ipc};
};

// The socket is theirs: the server does not remove or listen on it, and the
// client does not connect to it; the secret goes nowhere.
TEST_F(LocalUserSocket, ASocketMadeFirstByAnotherUserIsRefusedByBothRoles) {
    squat();
    server_.open(true);
    EXPECT_EQ(ownerOf(ourPath()), OtherUser::kUid);
    client_.open(false);
    client_.send(4, "secret message");
    server_.send(12, "secret message");
    const Report seen = reportOf();
    EXPECT_EQ(seen.connected, 0);
    EXPECT_EQ(seen.bytesRead, 0);
    EXPECT_EQ(serverSpy_.count(), 0);
    EXPECT_EQ(clientSpy_.count(), 0);
    EXPECT_EQ(exits_, 0);
}

// The name looks like ours (as if the other user had won a race), but the
// process behind it is theirs: the client hangs up before any frame either
// way, and its process stays up.
TEST_F(LocalUserSocket, AServerOfAnotherUserBehindOurNameIsCutOff) {
    squat();
    ASSERT_EQ(lchown(ourPath().toLocal8Bit().constData(), geteuid(), getegid()), 0);
    ASSERT_EQ(chmod(ourPath().toLocal8Bit().constData(), 0700), 0);
    client_.open(false);
    client_.send(4, "secret message");
    const Report seen = reportOf();
    EXPECT_EQ(seen.connected, 1);
    EXPECT_EQ(seen.bytesRead, 0);
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(clientSpy_.count(), 0);
    EXPECT_EQ(exits_, 0);
}

// The other user reaches our listening socket (here because we open the way
// on purpose): the server hangs up on it without reading or writing a frame.
TEST_F(LocalUserSocket, AConnectionFromAnotherUsersProcessIsRefused) {
    server_.open(true);
    ASSERT_TRUE(QFile::exists(ourPath()));
    chmod(runtime_.path().toLocal8Bit().constData(), 0711);
    chmod(ourPath().toLocal8Bit().constData(), 0777);
    const std::string path = ourPath().toStdString();
    child_ = OtherUser::start([&] {
        Report seen;
        const int peer = socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = addressOf(path);
        seen.connected =
            connect(peer, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        send(peer, kForged, sizeof(kForged) - 1, MSG_NOSIGNAL);
        seen.bytesRead = drain(peer, 1500);
        return write(report_[1], &seen, sizeof(seen)) == sizeof(seen) ? 0 : 1;
    });
    waitUntil([] { return false; }, 300);
    server_.send(12, "secret message");
    const Report seen = reportOf();
    EXPECT_EQ(seen.connected, 1);
    EXPECT_EQ(seen.bytesRead, 0);
    EXPECT_EQ(serverSpy_.count(), 0);

    // Our own user's peer is still served.
    chmod(runtime_.path().toLocal8Bit().constData(), 0700);
    chmod(ourPath().toLocal8Bit().constData(), 0700);
    PeerProcess peer(name_, {"send:0:hello"});
    ASSERT_TRUE(waitUntil([&] { return serverSpy_.count() == 1; }))
        << peer.errorOutput().toStdString();
}

}  // namespace
