#include "NamedSemaphore.h"

#include <QAtomicInteger>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "MonotonicDeadline.h"
#include "platform/PrivateFolder.h"

using platform::PrivateFolder;

// What the file holds: the semaphore, and a mark written once it is ready,
// so that a file of some other kind is never taken for one.
struct NamedSemaphore::Shared {
    sem_t semaphore;
    quint32 mark;
};

namespace {

const quint32 kReadyMark = 0x56454b53u;

// The spin of tryAcquireBriefly: at most some microseconds of pauses, each
// after a look at the count. The processor is then given up by sleeping, not
// by yielding it first: on a machine whose every core is busy a yield hands
// it to another task for a whole time slice (milliseconds), where a sleeper
// is woken at once. Where asked to, how far it spins adapts: a spin that
// succeeded lets the next one go the whole way, one that failed halves the
// next one, so that while the other side does not come soon (an idle channel,
// a busy machine) the wait goes to sleep almost at once, as a pipe's does.
const int kMaxSpins = 1500;
const int kMinSpins = 32;

inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

NamedSemaphore::Shared* mapFile(int fd) {
    void* at =
        mmap(nullptr, sizeof(NamedSemaphore::Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return at == MAP_FAILED ? nullptr : static_cast<NamedSemaphore::Shared*>(at);
}

// A new semaphore is made whole under a name of its own and then linked to
// its name in one step: a process opening the name finds nothing or a ready
// semaphore, never one half made.
bool publishNew(const std::string& name, const std::string& path, std::string* error) {
    static QAtomicInteger<int> counter;
    const std::string draft = name + ".new-" + std::to_string(getpid()) + "-" +
                              std::to_string(counter.fetchAndAddRelaxed(1));
    const int fd = PrivateFolder::open(draft, true, error);
    if (fd < 0) {
        return false;
    }
    const std::string draftPath = PrivateFolder::pathOf(draft);
    bool made = false;
    if (ftruncate(fd, sizeof(NamedSemaphore::Shared)) == 0) {
        if (NamedSemaphore::Shared* shared = mapFile(fd)) {
            made = sem_init(&shared->semaphore, 1, 0) == 0;
            shared->mark = kReadyMark;
            munmap(shared, sizeof(NamedSemaphore::Shared));
        }
    }
    close(fd);
    // Another process may have linked its own first; either one serves.
    const bool linked = made && (link(draftPath.c_str(), path.c_str()) == 0 || errno == EEXIST);
    unlink(draftPath.c_str());
    if (!linked) {
        *error = "cannot make " + path;
    }
    return linked;
}

NamedSemaphore::Shared* openShared(const QString& name, std::string* error) {
    const std::string file = name.toStdString();
    const std::string path = PrivateFolder::pathOf(file, error);
    if (path.empty()) {
        return nullptr;
    }
    bool missing = false;
    if (!PrivateFolder::isOwnPrivate(path, S_IFREG, error, &missing)) {
        if (!missing || !publishNew(file, path, error)) {
            return nullptr;
        }
    }
    const int fd = PrivateFolder::open(file, false, error);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info {};
    NamedSemaphore::Shared* shared = nullptr;
    if (fstat(fd, &info) == 0 && info.st_size >= off_t(sizeof(NamedSemaphore::Shared))) {
        shared = mapFile(fd);
    }
    close(fd);
    if (shared && shared->mark != kReadyMark) {
        munmap(shared, sizeof(NamedSemaphore::Shared));
        shared = nullptr;
    }
    if (!shared) {
        *error = path + " is no semaphore";
    }
    return shared;
}

}  // namespace

NamedSemaphore::NamedSemaphore(const QString& name) {
    open(name);
}

NamedSemaphore::~NamedSemaphore() {
    if (shared_) {
        munmap(shared_, sizeof(Shared));
    }
}

bool NamedSemaphore::open(const QString& name) {
    if (shared_) {
        munmap(shared_, sizeof(Shared));
    }
    name_ = name;
    std::string error;
    shared_ = openShared(name, &error);
    if (!shared_) {
        qCritical("NamedSemaphore: refusing %s: %s", qUtf8Printable(name), error.c_str());
    }
    return shared_ != nullptr;
}

bool NamedSemaphore::release(int n) {
    if (!isValid()) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        if (sem_post(&shared_->semaphore) != 0) {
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
            rc = sem_wait(&shared_->semaphore);
        } while (rc != 0 && errno == EINTR);
        return rc == 0;
    }
    const timespec deadline = monotonicDeadline(timeoutMs);
    int rc;
    do {
        rc = sem_clockwait(&shared_->semaphore, CLOCK_MONOTONIC, &deadline);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool NamedSemaphore::tryAcquire() {
    if (!isValid()) {
        return false;
    }
    int rc;
    do {
        rc = sem_trywait(&shared_->semaphore);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

bool NamedSemaphore::tryAcquireBriefly(bool adapt) {
    if (!isValid()) {
        return false;
    }
    sem_t* semaphore = &shared_->semaphore;
    const int limit = adapt ? spinLimit_.load(std::memory_order_relaxed) : kMaxSpins;
    for (int i = 0; i < limit; ++i) {
        // A try looks at the count and takes it only when there is one: no
        // system call, and no write to the shared line while it is 0.
        if (sem_trywait(semaphore) == 0) {
            if (adapt) {
                spinLimit_.store(kMaxSpins, std::memory_order_relaxed);
            }
            return true;
        }
        spinPause();
    }
    if (adapt) {
        spinLimit_.store(qMax(kMinSpins, limit / 2), std::memory_order_relaxed);
    }
    return false;
}

int NamedSemaphore::drain() {
    int taken = 0;
    while (tryAcquire()) {
        ++taken;
    }
    return taken;
}

bool NamedSemaphore::remove(const QString& name) {
    const std::string path = PrivateFolder::pathOf(name.toStdString());
    return !path.empty() && unlink(path.c_str()) == 0;
}

bool NamedSemaphore::exists(const QString& name) {
    const std::string path = PrivateFolder::pathOf(name.toStdString());
    struct stat info {};
    return !path.empty() && lstat(path.c_str(), &info) == 0;
}
