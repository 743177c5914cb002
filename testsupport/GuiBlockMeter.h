#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// The longest time the GUI thread went without returning to its event loop,
// as seen by a precise timer of `intervalMs`, from construction or from the
// last restart() on, less nothing: a block shorter than the interval may read
// as the interval.
class GuiBlockMeter : public QObject {
public:
    explicit GuiBlockMeter(int intervalMs = 5) {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(intervalMs);
        connect(&timer, &QTimer::timeout, this, [this] {
            longestNs = qMax(longestNs, sinceLast.nsecsElapsed());
            sinceLast.restart();
        });
        restart();
    }
    // Forgets what was measured so far and measures on.
    void restart() {
        longestNs = 0;
        sinceLast.start();
        timer.start();
    }
    // Counts the time since the timer last ran too.
    double longestMs() const { return qMax(longestNs, sinceLast.nsecsElapsed()) / 1e6; }
    // The longest block beyond the timer's own interval, and stops measuring.
    double stopMs() {
        timer.stop();
        return qMax(0.0, longestMs() - timer.interval());
    }

private:
    QTimer timer;
    QElapsedTimer sinceLast;
    qint64 longestNs = 0;
};
