/*
 * Sets up a Unix listening socket under a channel's name whose queue is already full, so that a
 * client's connect stays pending until the test accepts, and then reads what that client writes.
 * acceptClient first accepts and closes the filler connection, and only then picks up the waiting
 * client.
 */
#include "BusyListener.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/PrivateFolder.h"

BusyListener::BusyListener(const QString& name)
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
    // The filler connects to itself to take the one queue place a backlog of 0 leaves.
    filler_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ok_ = ok_ && filler_ >= 0 &&
          ::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
}

BusyListener::~BusyListener() {
    for (int fd : {accepted_, filler_, listener_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // Unlinking the path lets the next listener bind the same name.
    unlink(path_.c_str());
}

bool BusyListener::acceptClient() {
    const int filler = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (filler < 0) {
        return false;
    }
    ::close(filler);
    // Up to 500 polls of 10 ms, about five seconds, serving events between them so a client on
    // this thread can go on connecting.
    for (int tries = 0; tries < 500 && accepted_ < 0; ++tries) {
        QCoreApplication::processEvents();
        accepted_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (accepted_ < 0) {
            QThread::msleep(10);
        }
    }
    return accepted_ >= 0;
}

QByteArray BusyListener::received(int timeoutMs) {
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    // Reads until the whole time-out has passed, not just until the first data, so everything
    // written within it is caught.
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
