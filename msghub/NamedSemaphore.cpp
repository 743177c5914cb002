#include "NamedSemaphore.h"

#include <fcntl.h>
#include <cerrno>
#include <ctime>

namespace {

QByteArray systemName(const QString& name) {
    // One leading slash and no other: the rest of the name is taken as is.
    QString flat = name;
    flat.replace(QLatin1Char('/'), QLatin1Char('_'));
    return "/" + flat.toUtf8();
}

}  // namespace

NamedSemaphore::NamedSemaphore(const QString& name)
    : name_(name), handle_(sem_open(systemName(name).constData(), O_CREAT, 0600, 0)) {
    if (handle_ == SEM_FAILED) {
        qInfo("NamedSemaphore: cannot open %s (errno %d)", qUtf8Printable(name), errno);
    }
}

NamedSemaphore::~NamedSemaphore() {
    if (handle_ != SEM_FAILED) {
        sem_close(handle_);
    }
}

bool NamedSemaphore::release(int n) {
    if (!isValid()) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        if (sem_post(handle_) != 0) {
            return false;
        }
    }
    return true;
}

bool NamedSemaphore::acquire(int timeoutMs) {
    if (!isValid()) {
        return false;
    }
    if (timeoutMs < 0) {
        int rc;
        do {
            rc = sem_wait(handle_);
        } while (rc != 0 && errno == EINTR);
        return rc == 0;
    }
    // Measured on the monotonic clock: a change of the wall clock neither
    // cuts a wait short nor stretches it.
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += long(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    int rc;
    do {
        rc = sem_clockwait(handle_, CLOCK_MONOTONIC, &deadline);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool NamedSemaphore::tryAcquire() {
    if (!isValid()) {
        return false;
    }
    int rc;
    do {
        rc = sem_trywait(handle_);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

int NamedSemaphore::drain() {
    int taken = 0;
    while (tryAcquire()) {
        ++taken;
    }
    return taken;
}

bool NamedSemaphore::remove(const QString& name) {
    return sem_unlink(systemName(name).constData()) == 0;
}

bool NamedSemaphore::exists(const QString& name) {
    sem_t* handle = sem_open(systemName(name).constData(), 0);
    if (handle == SEM_FAILED) {
        return false;
    }
    sem_close(handle);
    return true;
}
