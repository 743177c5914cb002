#pragma once

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstddef>
#include <functional>

// The program's log: once started with a folder, every info, warning, critical
// and fatal message of Qt's message log goes to the day's file in that folder
// (named yyyy-MM-dd.log after the local date of each line, so a new file
// starts at midnight), one time-stamped line per message, written through at
// once: no line waits in a buffer. A line that cannot be written (a full disk,
// a folder that cannot be written) goes the old way instead, to the handler
// Qt's message log had before (the error output), and the failure is said
// there once, with the file and the system's reason; every later line tries
// the file again, and the first that gets through notes how many did not.
// Debug messages keep their old way.
class LogMgr {
public:
    using Clock = std::function<QDateTime()>;

    static LogMgr* GetInstance();
    ~LogMgr();
    LogMgr(const LogMgr&) = delete;
    LogMgr& operator=(const LogMgr&) = delete;

    // Starts the log in dir, made when missing, and opens the day's file for
    // appending. A second call moves the log to the new folder.
    void InitLog(QString dir);
    // Closes the file and gives Qt's message log back to the handler it had
    // before InitLog; a later InitLog starts the log again.
    void CloseLog();
    // The file being written, or an empty text while none is open.
    QString logFilePath() const;

    // What dates the lines and names the day's file: the local time unless
    // set (tests move it across midnight); an empty clock restores it.
    void setClock(Clock clock);

    // Appends line (size bytes, ending with its line feed) to the open file as
    // it is, taking no lock and no heap memory: for a crash handler. Nothing
    // happens while no file is open.
    static void AppendInHandler(const char* line, std::size_t size);

private:
    LogMgr() = default;
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& msg);
    bool write(QtMsgType type, const QString& msg);
    // With mutex_ held: the file of day open, or false with *reason set.
    bool openDay(const QDate& day, QString* reason);
    void closeFile();
    // With mutex_ held: says a failure on the error output, once until a
    // line gets through again.
    void reportFailure(const QString& what);

    mutable QMutex mutex_;
    QString dir_;
    QFile file_;
    QDate day_;
    Clock clock_;
    bool started_ = false;
    bool failing_ = false;
    // The last write stopped inside its line: the next begins a line of its own.
    bool cutShort_ = false;
    int linesLost_ = 0;
    bool installed_ = false;
    std::atomic<QtMessageHandler> previous_{nullptr};
    static std::atomic<int> descriptor_;
};
