// A program that crashes as it is told, with the program's own crash-dump
// writer and log:
//
//   launcher_crash_child <data folder> plain
//   launcher_crash_child <data folder> allocator-held
//   launcher_crash_child <data folder> allocator-busy <microseconds>
//
// "allocator-held": another thread holds the allocator's lock for good when
// the fault comes (it sits in malloc_stats, which keeps the lock while it
// writes to an error output that nobody reads). "allocator-busy": two threads
// allocate and free without a pause, and the fault comes after the given time.
// Before the fault the child writes "crashing" on its output.
#include <QCoreApplication>
#include <QString>

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "CrashDump.h"
#include "LogMgr.h"

namespace {

std::atomic<long> statsThread{0};

void* printStats(void*) {
    statsThread.store(syscall(SYS_gettid));
    malloc_stats();
    return nullptr;
}

// Where the blocks go, so that the compiler keeps the loop and its calls.
std::atomic<void*> lastBlock{nullptr};

void* allocate(void*) {
    unsigned seed = 1;
    for (;;) {
        seed = seed * 1103515245u + 12345u;
        void* block = std::malloc(16 + seed % 4096);
        static_cast<volatile char*>(block)[0] = 1;
        lastBlock.store(block);
        std::free(block);
    }
    return nullptr;
}

void pause(long microseconds) {
    const timespec time{microseconds / 1000000, microseconds % 1000000 * 1000};
    nanosleep(&time, nullptr);
}

// Sends the error output into a pipe that is full and never read: the next
// write to it blocks for good.
bool blockErrorOutput() {
    int ends[2];
    if (pipe(ends) != 0) {
        return false;
    }
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    char block[4096];
    std::memset(block, 'x', sizeof block);
    while (write(ends[1], block, sizeof block) > 0) {
    }
    while (write(ends[1], block, 1) > 0) {
    }
    fcntl(ends[1], F_SETFL, 0);
    return dup2(ends[1], STDERR_FILENO) == STDERR_FILENO;
}

// Whether thread is blocked writing to the error output, reading only with
// system calls (the allocator may be locked).
bool blockedInWrite(long thread) {
    char path[64] = "/proc/self/task/";
    char number[24];
    int length = 0;
    for (long rest = thread; rest > 0; rest /= 10) {
        number[length++] = static_cast<char>('0' + rest % 10);
    }
    char* out = path + std::strlen(path);
    while (length > 0) {
        *out++ = number[--length];
    }
    std::strcpy(out, "/syscall");
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char text[64] = {};
    const ssize_t size = read(fd, text, sizeof text - 1);
    close(fd);
    // write(2, ...): system call 1 on x86-64, 64 on arm64.
    return size > 0 &&
           (std::strncmp(text, "1 0x2 ", 6) == 0 || std::strncmp(text, "64 0x2 ", 7) == 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    const QString data = QString::fromLocal8Bit(argv[1]);
    LogMgr::GetInstance()->InitLog(data);
    CrashDump::install(data);
    qInfo("crash child ready");

    const char* how = argv[2];
    pthread_t thread;
    if (std::strcmp(how, "allocator-held") == 0) {
        if (!blockErrorOutput() || pthread_create(&thread, nullptr, &printStats, nullptr) != 0) {
            return 3;
        }
        int waited = 0;
        while (!(statsThread.load() && blockedInWrite(statsThread.load()))) {
            if (++waited > 2000) {
                return 4;
            }
            pause(1000);
        }
    } else if (std::strcmp(how, "allocator-busy") == 0 && argc > 3) {
        const long delay = std::atol(argv[3]);
        for (int i = 0; i < 2; ++i) {
            if (pthread_create(&thread, nullptr, &allocate, nullptr) != 0) {
                return 3;
            }
        }
        pause(delay);
    } else if (std::strcmp(how, "plain") != 0) {
        return 2;
    }
    static const char kCrashing[] = "crashing\n";
    (void)!write(STDOUT_FILENO, kCrashing, sizeof kCrashing - 1);
    *static_cast<volatile int*>(nullptr) = 1;
    return 0;
}
