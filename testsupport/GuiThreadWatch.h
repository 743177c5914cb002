#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <ctime>

#include "ResidentMemory.h"

// Watches the GUI thread while hostile input is handled: a timer that should
// fire every few milliseconds records the longest time between two of its
// ticks (how long the thread was held), and the process's resident memory at
// its highest. The time held counts the thread's own work, as its processor
// time: on a machine busy with other work the thread also waits for its turn,
// which the wall time between the ticks shows besides. Made, started and read
// on the GUI thread.
class GuiThreadWatch : public QObject {
public:
    GuiThreadWatch() {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(kTickMs);
        connect(&timer, &QTimer::timeout, this, [this] { tick(); });
    }

    // Starts a new watch: longest block and peak from now on.
    void start() {
        longestMs = 0;
        longestWall = 0;
        lastCpuNs = threadCpuNs();
        baseKb = residentKb();
        peakKb = baseKb;
        resetPeak();
        sinceTick.start();
        timer.start();
    }
    // Ends the watch; the last stretch counts as a block too.
    void stop() {
        tick();
        timer.stop();
        peakKb = std::max(peakKb, highWaterKb());
    }

    // The most work the thread did without serving its timer, in ms.
    qint64 longestBlockMs() const { return longestMs; }
    // The longest wall time between two ticks, in ms.
    qint64 longestWallMs() const { return longestWall; }
    // Resident memory at the start, and the most above it since, in KiB.
    qint64 startKb() const { return baseKb; }
    qint64 peakGrowthKb() const { return std::max<qint64>(0, peakKb - baseKb); }

private:
    static constexpr int kTickMs = 2;

    static qint64 threadCpuNs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }

    void tick() {
        const qint64 cpuNs = threadCpuNs();
        longestMs = std::max(longestMs, (cpuNs - lastCpuNs) / 1000000);
        lastCpuNs = cpuNs;
        longestWall = std::max(longestWall, sinceTick.restart());
        peakKb = std::max(peakKb, residentKb());
    }

#ifdef CORVALA_SANITIZE_BUILD
    // The sanitizer's allocator has no high-water mark: the ticks sample it.
    static void resetPeak() {}
    static qint64 highWaterKb() {
        return 0;
    }
#else
    // The kernel keeps the process's peak resident size and resets it on
    // request, so that a peak between two ticks is not missed.
    static void resetPeak() {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly)) {
            clear.write("5");
        }
    }
    static qint64 highWaterKb() {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly)) {
            return 0;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:")) {
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
            }
        }
        return 0;
    }
#endif

    QTimer timer;
    QElapsedTimer sinceTick;
    qint64 longestMs = 0;
    qint64 longestWall = 0;
    qint64 lastCpuNs = 0;
    qint64 baseKb = 0;
    qint64 peakKb = 0;
};
