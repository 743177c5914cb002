/*
 * Captures every Qt log message by installing a process-wide handler for the object's lifetime and
 * restoring the previous handler on destruction. The handler appends each text under a mutex, and
 * readers get copies. A second capture takes over the instance pointer, and destroying either one
 * clears it.
 */
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>

// Every Qt message of the process, from any thread, while a test runs.
class LogCapture {
public:
    LogCapture() {
        instance = this;
        previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        qInstallMessageHandler(previous);
        instance = nullptr;
    }
    QStringList lines() const {
        QMutexLocker lock(&mutex);
        return captured;
    }
    bool hasLineStartingWith(const QString& prefix) const {
        for (const QString& line : lines()) {
            if (line.startsWith(prefix)) {
                return true;
            }
        }
        return false;
    }

private:
    // Message type and context are dropped. Messages are not passed on to the previous handler, so
    // nothing is printed while capturing.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
        if (LogCapture* self = instance) {
            QMutexLocker lock(&self->mutex);
            self->captured << message;
        }
    }

    static inline std::atomic<LogCapture*> instance{nullptr};
    QtMessageHandler previous = nullptr;
    mutable QMutex mutex;
    QStringList captured;
};
