#include "LogMgr.h"

#include <QDateTime>
#include <QDir>
#include <QMutexLocker>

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
    return "log";
}

}  // namespace

LogMgr* LogMgr::GetInstance() {
    static LogMgr mgr;
    return &mgr;
}

LogMgr::~LogMgr() {
    // Messages from later destructors must not reach a closed file.
    CloseLog();
}

void LogMgr::CloseLog() {
    if (installed_) {
        qInstallMessageHandler(previous_);
        installed_ = false;
    }
    QMutexLocker lock(&mutex_);
    file_.close();
}

void LogMgr::InitLog(QString dir) {
    QDir folder(dir);
    if (!folder.mkpath(QStringLiteral("."))) {
        return;
    }
    const QString path =
        folder.filePath(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + ".log");
    {
        QMutexLocker lock(&mutex_);
        file_.close();
        file_.setFileName(path);
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
            return;
        }
    }
    if (!installed_) {
        previous_ = qInstallMessageHandler(&LogMgr::handler);
        installed_ = true;
    }
}

QString LogMgr::logFilePath() const {
    QMutexLocker lock(&mutex_);
    return file_.isOpen() ? file_.fileName() : QString();
}

void LogMgr::handler(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
    LogMgr* self = GetInstance();
    if (type != QtDebugMsg && self->write(type, msg)) {
        return;
    }
    if (QtMessageHandler previous = self->previous_) {
        previous(type, context, msg);
    }
}

bool LogMgr::write(QtMsgType type, const QString& msg) {
    const QByteArray line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toUtf8() +
        " [" + levelName(type) + "] " + msg.toUtf8() + '\n';
    QMutexLocker lock(&mutex_);
    if (!file_.isOpen()) {
        return false;
    }
    file_.write(line);
    // Flushed line by line so that a crash keeps everything logged before it.
    file_.flush();
    return true;
}
