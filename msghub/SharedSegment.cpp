#include "SharedSegment.h"

#include <QThread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "MonotonicDeadline.h"
#include "platform/PrivateFolder.h"

using platform::PrivateFolder;

// The page after the segment's bytes; all zero in a new file.
struct SharedSegment::Control {
    std::atomic<quint32> generation[2];
    std::atomic<quint32> present[2];
    // 0 until the exchange lock is set up, 1 while a process does so, 2 after.
    std::atomic<quint32> exchangeState;
    pthread_mutex_t exchange;
    // The frame's mark: number << 3 | reader << 2 | state.
    std::atomic<quint64> frame;
    std::atomic<quint64> lastNumber;
    std::atomic<quint32> frameReaderGeneration;
    std::atomic<quint64> answered[2];
};

namespace {

// Both processes map the same atomics; only lock-free ones work across them.
static_assert(std::atomic<quint64>::is_always_lock_free, "frame marks are shared lock-free");
static_assert(std::atomic<quint32>::is_always_lock_free, "generations are shared lock-free");

quint64 packed(const SharedSegment::FrameMark& mark) {
    return mark.number << 3 | quint64(mark.reader) << 2 | quint64(mark.state);
}

SharedSegment::FrameMark unpacked(quint64 word) {
    SharedSegment::FrameMark mark;
    mark.number = word >> 3;
    mark.reader = SharedSegment::Role((word >> 2) & 1);
    mark.state = SharedSegment::FrameState(word & 3);
    return mark;
}

const int kControlSize = 4096;
// Locked bytes, past everything mapped: one per role, and one every holder
// keeps shared while it has the segment open.
enum LockByte { ServerRole = 0, ClientRole = 1, Presence = 3 };
// A process that sets up the exchange lock does so in microseconds; one that
// stays at it longer has died there, and the next process does it again.
const int kSetUpWaitMs = 1000;
// The last holder removes the files under the exclusive presence lock; a
// process that comes meanwhile waits that long at most for it to finish.
const int kPresenceWaitMs = 2000;

}  // namespace

SharedSegment::SharedSegment(const QString& name, int size) : name_(name), size_(size) {}

SharedSegment::~SharedSegment() {
    detach();
}

bool SharedSegment::lockByte(int which, short type, bool wait) const {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(size_) + kControlSize + which;
    lock.l_len = 1;
    int rc;
    do {
        rc = fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

SharedSegment::Control* SharedSegment::control() const {
    return reinterpret_cast<Control*>(data_ + size_);
}

bool SharedSegment::attach() {
    if (isAttached()) {
        return true;
    }
    const std::string file = name_.toStdString();
    std::string error;
    for (int attempt = 0; attempt < 5; ++attempt) {
        fd_ = PrivateFolder::open(file, true, &error);
        if (fd_ < 0) {
            qCritical("SharedSegment: refusing %s: %s", qUtf8Printable(name_), error.c_str());
            return false;
        }
        bool present = false;
        for (int waited = 0;
             !(present = lockByte(Presence, F_RDLCK, false)) && waited < kPresenceWaitMs;
             waited += 5) {
            QThread::msleep(5);
        }
        // The file may have been removed by its last holder while this one
        // opened it; then the next open makes a new one.
        struct stat opened {};
        struct stat named {};
        const std::string path = PrivateFolder::pathOf(file);
        if (present && fstat(fd_, &opened) == 0 && lstat(path.c_str(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            const off_t needed = off_t(size_) + kControlSize;
            // Whoever finds the file short (new, or its maker died before
            // sizing it) sizes it; doing so twice changes nothing.
            if (opened.st_size >= needed || ftruncate(fd_, needed) == 0) {
                void* at =
                    mmap(nullptr, size_t(needed), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
                if (at != MAP_FAILED) {
                    data_ = static_cast<char*>(at);
                    setUpExchangeLock();
                    return true;
                }
            }
            qCritical("SharedSegment: cannot map %s (errno %d)", qUtf8Printable(name_), errno);
            close(fd_);
            fd_ = -1;
            return false;
        }
        close(fd_);
        fd_ = -1;
    }
    qCritical("SharedSegment: %s keeps changing under this process", qUtf8Printable(name_));
    return false;
}

void SharedSegment::detach(const QStringList& companions) {
    if (fd_ < 0) {
        return;
    }
    if (data_) {
        if (held_ >= 0) {
            control()->present[held_].store(0);
        }
        munmap(data_, size_t(size_) + kControlSize);
        data_ = nullptr;
    }
    held_ = -1;
    ownGeneration_ = 0;
    // Nobody else holds it: the segment and its companions go, under the
    // exclusive lock a newcomer waits for and then finds the file gone.
    if (lockByte(Presence, F_WRLCK, false)) {
        for (const QString& companion : companions) {
            const std::string path = PrivateFolder::pathOf(companion.toStdString());
            if (!path.empty()) {
                unlink(path.c_str());
            }
        }
        const std::string path = PrivateFolder::pathOf(name_.toStdString());
        if (!path.empty()) {
            unlink(path.c_str());
        }
    }
    close(fd_);
    fd_ = -1;
}

bool SharedSegment::takeRole(Role role) {
    if (!isAttached() || held_ >= 0) {
        return false;
    }
    if (!lockByte(int(role), F_WRLCK, false)) {
        return false;
    }
    held_ = int(role);
    ownGeneration_ = control()->generation[int(role)].fetch_add(1) + 1;
    control()->present[int(role)].store(1);
    return true;
}

bool SharedSegment::isRoleTaken(Role role) const {
    if (!isAttached()) {
        return false;
    }
    if (held_ == int(role)) {
        return true;
    }
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = off_t(size_) + kControlSize + int(role);
    probe.l_len = 1;
    if (fcntl(fd_, F_OFD_GETLK, &probe) != 0) {
        return false;
    }
    return probe.l_type != F_UNLCK;
}

bool SharedSegment::othersAttached() const {
    if (!isAttached()) {
        return false;
    }
    // Every holder keeps the presence byte locked shared; a lock of this
    // process's own open file never stands in the way of its own probe.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = off_t(size_) + kControlSize + Presence;
    probe.l_len = 1;
    if (fcntl(fd_, F_OFD_GETLK, &probe) != 0) {
        return false;
    }
    return probe.l_type != F_UNLCK;
}

quint32 SharedSegment::generation(Role role) const {
    return isAttached() ? control()->generation[int(role)].load() : 0;
}

bool SharedSegment::mayBeTaken(Role role) const {
    return isAttached() && control()->present[int(role)].load() != 0;
}

quint64 SharedSegment::nextFrameNumber() {
    return isAttached() ? control()->lastNumber.fetch_add(1) + 1 : 0;
}

SharedSegment::FrameMark SharedSegment::frameMark() const {
    return isAttached() ? unpacked(control()->frame.load()) : FrameMark();
}

void SharedSegment::setFrameMark(const FrameMark& mark) {
    if (isAttached()) {
        control()->frame.store(packed(mark));
    }
}

bool SharedSegment::moveFrameMark(const FrameMark& expected, const FrameMark& next) {
    quint64 word = packed(expected);
    return isAttached() && control()->frame.compare_exchange_strong(word, packed(next));
}

quint32 SharedSegment::frameReaderGeneration() const {
    return isAttached() ? control()->frameReaderGeneration.load() : 0;
}

void SharedSegment::setFrameReaderGeneration(quint32 generation) {
    if (isAttached()) {
        control()->frameReaderGeneration.store(generation);
    }
}

quint64 SharedSegment::answered(Role reader) const {
    return isAttached() ? control()->answered[int(reader)].load() : 0;
}

void SharedSegment::setAnswered(Role reader, quint64 number) {
    if (isAttached()) {
        control()->answered[int(reader)].store(number);
    }
}

void SharedSegment::setUpExchangeLock() {
    static_assert(sizeof(Control) <= kControlSize, "the control page holds it");
    Control* c = control();
    quint32 state = c->exchangeState.load();
    for (int waited = 0; state == 1 && waited < kSetUpWaitMs; ++waited) {
        QThread::msleep(1);
        state = c->exchangeState.load();
    }
    if (state == 2 || !c->exchangeState.compare_exchange_strong(state, 1)) {
        return;
    }
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&c->exchange, &attributes);
    pthread_mutexattr_destroy(&attributes);
    c->exchangeState.store(2);
}

bool SharedSegment::lockExchange(int timeoutMs) {
    if (!isAttached() || control()->exchangeState.load() != 2) {
        return false;
    }
    // Free most of the time: taken without a clock or a system call.
    int rc = pthread_mutex_trylock(&control()->exchange);
    if (rc == EBUSY && timeoutMs > 0) {
        const timespec deadline = monotonicDeadline(timeoutMs);
        rc = pthread_mutex_clocklock(&control()->exchange, CLOCK_MONOTONIC, &deadline);
    }
    if (rc == EOWNERDEAD) {
        // Its holder died in an exchange; what it left is cleared by the
        // exchanges that follow.
        pthread_mutex_consistent(&control()->exchange);
        rc = 0;
    }
    return rc == 0;
}

void SharedSegment::unlockExchange() {
    if (isAttached()) {
        pthread_mutex_unlock(&control()->exchange);
    }
}
