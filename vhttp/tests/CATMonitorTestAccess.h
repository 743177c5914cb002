#pragma once

#include "CATMonitor.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QTimer>

#include <deque>
#include <mutex>

// What the tests may reach inside the monitor: the records waiting for the
// next batch, and the batch step itself, run on the monitor's thread as the
// timer would run it, without waiting 15 seconds. A test that counts records
// or batches holds the timer meanwhile, so that no real tick takes them.
struct CATMonitorTestAccess {
    static std::deque<CatRecord> take(CATMonitor* monitor) {
        std::deque<CatRecord> taken;
        std::lock_guard<std::mutex> guard(monitor->lock);
        taken.swap(monitor->records);
        return taken;
    }
    static void batch(CATMonitor* monitor) {
        QMetaObject::invokeMethod(
            monitor->timer, [monitor] { monitor->batch(); }, Qt::BlockingQueuedConnection);
    }
    static void holdTimer(CATMonitor* monitor, bool held) {
        QMetaObject::invokeMethod(
            monitor->timer,
            [monitor, held] {
                if (held) {
                    monitor->timer->stop();
                } else {
                    monitor->timer->start();
                }
            },
            Qt::BlockingQueuedConnection);
    }
    static QTimer* timer(CATMonitor* monitor) { return monitor->timer; }
    static QThread* thread(CATMonitor* monitor) { return monitor->thread; }
    static QNetworkAccessManager* manager(CATMonitor* monitor) { return monitor->manager; }
};
