#pragma once

#include <QFile>
#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <atomic>

// The program's log: once started with a folder, every info, warning, critical
// and fatal message of Qt's message log goes to a dated file in that folder,
// one time-stamped line per message. Debug messages, and anything logged while
// no file is open, keep their old way.
class LogMgr {
public:
    static LogMgr* GetInstance();
    ~LogMgr();
    LogMgr(const LogMgr&) = delete;
    LogMgr& operator=(const LogMgr&) = delete;

    // Creates the folder when missing and opens the day's file for appending.
    // A second call moves the log to the new folder.
    void InitLog(QString dir);
    // Closes the file and gives Qt's message log back to the handler it had
    // before InitLog; a later InitLog starts the log again.
    void CloseLog();
    // The file being written, or an empty text before InitLog succeeded.
    QString logFilePath() const;

private:
    LogMgr() = default;
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& msg);
    bool write(QtMsgType type, const QString& msg);

    mutable QMutex mutex_;
    QFile file_;
    bool installed_ = false;
    std::atomic<QtMessageHandler> previous_{nullptr};
};
