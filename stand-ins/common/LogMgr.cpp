/*
 * Routes Qt's message log into one file per day. InitLog opens the day's file under the mutex and
 * then installs handler, which passes each non-debug message to write. write reopens the file when
 * the clock's date differs from day_, puts a note of lost lines in front, and writes through the
 * file's raw descriptor; a failed write falls back to the handler Qt had before. descriptor_
 * mirrors the open handle in an atomic so AppendInHandler can write without the lock. CloseLog
 * gives Qt its old handler back before it closes the file.
 */
#include "LogMgr.h"

#include <QDir>
#include <QMutexLocker>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const char* levelName(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
            return "debug";
        case QtInfoMsg:
            return "info";
        case QtWarningMsg:
            return "warning";
        case QtCriticalMsg:
            return "critical";
        case QtFatalMsg:
            return "fatal";
    }
    // Reached only for a value outside the enumerators the switch names.
    return "log";
}

// Builds one line from the stamp, the level in brackets, the message and a line feed, such as
// "<date> <time>.500 [info] text\n"; the whole line is one buffer so it goes out in one write.
QByteArray stamped(const QDateTime& when, const char* level, const QString& msg) {
    return when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toUtf8() + " [" + level + "] " +
           msg.toUtf8() + '\n';
}

// Writes all of data to fd; the bytes written, with errno set when short.
qint64 writeAll(int fd, const char* data, qint64 size) {
    qint64 done = 0;
    while (done < size) {
        const ssize_t written = ::write(fd, data + done, static_cast<size_t>(size - done));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // A write that moves no bytes would repeat forever; it is treated as a full device and
        // ends the loop.
        if (written == 0) {
            errno = ENOSPC;
            break;
        }
        done += written;
    }
    return done;
}

}  // namespace

std::atomic<int> LogMgr::descriptor_{-1};

LogMgr* LogMgr::GetInstance() {
    static LogMgr mgr;
    return &mgr;
}

LogMgr::~LogMgr() {
    // Messages from later destructors must not reach a closed file.
    CloseLog();
}

// The handler is given back first, so no message from another thread can reach write while the
// file is being closed.
void LogMgr::CloseLog() {
    if (installed_) {
        qInstallMessageHandler(previous_);
        installed_ = false;
    }
    QMutexLocker lock(&mutex_);
    closeFile();
    started_ = false;
    failing_ = false;
    linesLost_ = 0;
}

void LogMgr::closeFile() {
    // Cleared before the file closes, so AppendInHandler never writes to a descriptor that is
    // closed or already reused by another open.
    descriptor_.store(-1);
    file_.close();
    day_ = QDate();
    cutShort_ = false;
}

void LogMgr::InitLog(QString dir) {
    {
        QMutexLocker lock(&mutex_);
        closeFile();
        dir_ = dir;
        started_ = true;
        failing_ = false;
        linesLost_ = 0;
        QString reason;
        // The clock decides the first file's name as it does for every later line; without a clock
        // the local time is used.
        if (!openDay((clock_ ? clock_() : QDateTime::currentDateTime()).date(), &reason)) {
            reportFailure(reason);
        }
    }
    // Installed once only: a second InitLog would otherwise store this handler as previous_, and a
    // fallback would then call itself.
    if (!installed_) {
        previous_ = qInstallMessageHandler(&LogMgr::handler);
        installed_ = true;
    }
}

bool LogMgr::openDay(const QDate& day, QString* reason) {
    closeFile();
    QDir folder(dir_);
    // mkpath also makes every missing parent folder, so a nested folder that does not exist yet is
    // made in one call.
    if (!folder.mkpath(QStringLiteral("."))) {
        // mkpath does not say why; the last level's own attempt does.
        const int err = ::mkdir(QFile::encodeName(dir_).constData(), 0777) == 0 ? 0 : errno;
        *reason = QStringLiteral("cannot make the folder %1: %2")
                      .arg(dir_, QString::fromLocal8Bit(std::strerror(err ? err : EACCES)));
        return false;
    }
    file_.setFileName(folder.filePath(day.toString(QStringLiteral("yyyy-MM-dd")) + ".log"));
    // Unbuffered: every line goes to the system as it is written.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        *reason = QStringLiteral("cannot open %1: %2").arg(file_.fileName(), file_.errorString());
        return false;
    }
    day_ = day;
    descriptor_.store(file_.handle());
    return true;
}

void LogMgr::reportFailure(const QString& what) {
    // Only the first failure in a row reaches the error output; a write that gets through clears
    // failing_ again.
    if (failing_) {
        return;
    }
    failing_ = true;
    std::fprintf(stderr, "log: %s; lines go here until the file can be written again\n",
                 qUtf8Printable(what));
    std::fflush(stderr);
}

void LogMgr::setClock(Clock clock) {
    QMutexLocker lock(&mutex_);
    clock_ = std::move(clock);
}

QString LogMgr::logFilePath() const {
    QMutexLocker lock(&mutex_);
    return file_.isOpen() ? file_.fileName() : QString();
}

void LogMgr::handler(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
    LogMgr* self = GetInstance();
    // Debug messages never reach the file, and a line the file refuses goes to the previous
    // handler, so no line is dropped.
    if (type != QtDebugMsg && self->write(type, msg)) {
        return;
    }
    if (QtMessageHandler previous = self->previous_) {
        previous(type, context, msg);
    }
}

bool LogMgr::write(QtMsgType type, const QString& msg) {
    QMutexLocker lock(&mutex_);
    if (!started_) {
        return false;
    }
    const QDateTime now = clock_ ? clock_() : QDateTime::currentDateTime();
    // A new date, or a file that did not open before, makes each line try the day's file again.
    if (!file_.isOpen() || now.date() != day_) {
        QString reason;
        if (!openDay(now.date(), &reason)) {
            reportFailure(reason);
            ++linesLost_;
            return false;
        }
    }
    QByteArray data;
    // The last write stopped mid-line, so this one starts a line of its own instead of joining the
    // fragment.
    if (cutShort_) {
        data += '\n';
    }
    // The lost-lines note shares the buffer and the stamp of the line that gets through, so the
    // count is written only if that line is.
    if (linesLost_ > 0) {
        data += stamped(now, "warning",
                        QStringLiteral("log: %1 line(s) before this one could not be written here")
                            .arg(linesLost_));
    }
    data += stamped(now, levelName(type), msg);
    const qint64 written = writeAll(file_.handle(), data.constData(), data.size());
    if (written == data.size()) {
        cutShort_ = false;
        failing_ = false;
        linesLost_ = 0;
        return true;
    }
    // errno is read at once, before later calls can change it.
    const int err = errno;
    if (written > 0) {
        // Example: a 50-byte buffer cut after 30 bytes ends on a byte that is not the line feed,
        // so the next write starts with one. A write of no bytes leaves the flag as it was.
        cutShort_ = data.at(int(written) - 1) != '\n';
    }
    reportFailure(QStringLiteral("cannot write %1: %2")
                      .arg(file_.fileName(), QString::fromLocal8Bit(std::strerror(err))));
    // Counts each line sent to the old handler; the next line that gets through reports this
    // number, then sets it back to zero.
    ++linesLost_;
    return false;
}

void LogMgr::AppendInHandler(const char* line, std::size_t size) {
    // One atomic load and a plain write: no lock and no heap memory, as a crash handler needs.
    const int fd = descriptor_.load();
    if (fd >= 0) {
        writeAll(fd, line, static_cast<qint64>(size));
    }
}
