#include "NetworkShutdown.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkReply>

namespace {

// Runs as the application object is destroyed, before it waits for Qt's
// global thread pool, where VEK::Download's transfers run.
void closeAtApplicationEnd() {
    NetworkShutdown::ins()->close();
}

}  // namespace

NetworkShutdown* NetworkShutdown::ins() {
    // Never destroyed: transfers ending on pool threads during the exit of the
    // process may still ask it, after function-local statics are gone.
    static NetworkShutdown* shutdown = new NetworkShutdown;
    shutdown->watchApplication();
    return shutdown;
}

NetworkShutdown::NetworkShutdown() = default;

void NetworkShutdown::watchApplication() {
    if (watching_.load()) {
        return;
    }
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    QCoreApplication* app = QCoreApplication::instance();
    if (watching_.load() || !app) {
        return;
    }
    // Direct: the loop has ended on the application's thread, which emits.
    connect(app, &QCoreApplication::aboutToQuit, this, &NetworkShutdown::abortRunning,
            Qt::DirectConnection);
    qAddPostRoutine(&closeAtApplicationEnd);
    watching_ = true;
}

NetworkShutdown::Running::Running(int round) : round(round) {
    NetworkShutdown* shutdown = ins();
    QMutexLocker lock(&shutdown->mutex_);
    ++shutdown->running_[round];
}

NetworkShutdown::Running::~Running() {
    NetworkShutdown* shutdown = ins();
    QMutexLocker lock(&shutdown->mutex_);
    if (--shutdown->running_[round] == 0) {
        shutdown->running_.remove(round);
    }
    shutdown->ended_.wakeAll();
}

void NetworkShutdown::run(QEventLoop& loop, QNetworkReply* reply, int round) {
    // Queued to the loop's thread, so that an abort between the check below
    // and the start of the loop still ends it.
    connect(this, &NetworkShutdown::aborting, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // A reply that ended before the loop could start would never wake it.
    if (!aborted(round) && !reply->isFinished()) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (aborted(round) && !reply->isFinished()) {
        reply->abort();
    }
}

void NetworkShutdown::abortRunning() {
    QMutexLocker lock(&mutex_);
    const int last = round_++;
    emit aborting();
    // Transfers made later run on; those of the rounds now over are waited for.
    QDeadlineTimer deadline(kAbortWaitMs);
    while (!running_.isEmpty() && running_.firstKey() <= last) {
        if (!ended_.wait(&mutex_, deadline)) {
            break;
        }
    }
}

void NetworkShutdown::close() {
    closed_ = true;
    abortRunning();
}
