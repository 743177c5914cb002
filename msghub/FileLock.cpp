#include "FileLock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>

FileLock::FileLock(const QString& path)
    : path_(path),
      fd_(open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ < 0) {
        qInfo("FileLock: cannot open %s (errno %d)", qUtf8Printable(path), errno);
    }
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
        pauseUs = qMin(pauseUs * 2, 1000ul);
    }
}

void FileLock::unlock() {
    if (locked_) {
        flock(fd_, LOCK_UN);
        locked_ = false;
    }
}
