/*
 * Holds one descriptor from PrivateFolder::open and takes flock on it. lock polls a non-blocking
 * exclusive flock with a growing pause until the deadline, and unlock releases it while the file
 * stays open.
 */
#include "FileLock.h"

#include <QDeadlineTimer>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <string>

#include "platform/PrivateFolder.h"

FileLock::FileLock(const QString& name) {
    open(name);
}

bool FileLock::open(const QString& name) {
    // Closing the old descriptor drops any flock it held, hence locked_ is reset.
    if (fd_ >= 0) {
        close(fd_);
        locked_ = false;
    }
    name_ = name;
    std::string error;
    fd_ = platform::PrivateFolder::open(name.toStdString(), true, &error);
    if (fd_ < 0) {
        qCritical("FileLock: refusing %s: %s", qUtf8Printable(name), error.c_str());
    }
    return fd_ >= 0;
}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool FileLock::lock(int timeoutMs) {
    if (fd_ < 0) {
        return false;
    }
    // A negative timeout never expires. Zero still gets one attempt, as the deadline is checked
    // only after it.
    QDeadlineTimer deadline(timeoutMs);
    // The lock is held only for one exchange of a frame, a matter of
    // microseconds, so a short poll finds it free again soon after.
    unsigned long pauseUs = 20;
    for (;;) {
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            locked_ = true;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::usleep(pauseUs);
        // The pause doubles through 20, 40, … 640 µs and then stays at 1000.
        pauseUs = qMin(pauseUs * 2, 1000ul);
    }
}

void FileLock::unlock() {
    if (locked_) {
        flock(fd_, LOCK_UN);
        locked_ = false;
    }
}
