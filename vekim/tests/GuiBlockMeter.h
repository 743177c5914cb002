#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// The longest time the GUI thread went without returning to its event loop,
// as seen by a 5 ms timer, from construction on.
class GuiBlockMeter : public QObject {
public:
    GuiBlockMeter() {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, this, [this] {
            longestNs = qMax(longestNs, sinceLast.nsecsElapsed());
            sinceLast.restart();
        });
        sinceLast.start();
        timer.start();
    }
    // Counts the time since the timer last ran too.
    double longestMs() const { return qMax(longestNs, sinceLast.nsecsElapsed()) / 1e6; }

private:
    QTimer timer;
    QElapsedTimer sinceLast;
    qint64 longestNs = 0;
};
