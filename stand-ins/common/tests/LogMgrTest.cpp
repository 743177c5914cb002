/*
 * Google Test cases for LogMgr. Each case starts the one process-wide log in a temporary folder,
 * logs through Qt's macros and reads the files back line by line. The fixture closes the log and
 * clears the clock after every case. ErrorOutput points the process's error output at a temporary
 * file, so a case can check what the log says when it fails. The cases cover the line format and
 * levels, whole lines from four threads, the change of file at midnight, lines being in the file
 * at once, failures on a full or read-only file system, and a folder that cannot be made.
 */
#include <gtest/gtest.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "LogMgr.h"
#include "TestMount.h"

#include <unistd.h>

#include <cstdio>

namespace {

// Returns an empty list when the file cannot be opened; SkipEmptyParts drops the empty piece after
// the last line feed.
QStringList logLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// The log manager is one per process: each case leaves its log closed, and Qt's
// message log with the handler it had, for the cases that follow.
class LogMgrTest : public ::testing::Test {
protected:
    // An empty Clock gives LogMgr the local time back, so a clock captured by an earlier case is
    // never called again.
    void TearDown() override {
        LogMgr::GetInstance()->CloseLog();
        LogMgr::GetInstance()->setClock(LogMgr::Clock());
    }
};

// What the process writes on its error output while it lives.
class ErrorOutput {
public:
    // Anything already buffered is flushed to the real error output before descriptor 2 is saved
    // with dup and pointed at the temporary file.
    ErrorOutput() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        file_ = std::tmpfile();
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~ErrorOutput() {
        restore();
        std::fclose(file_);
    }
    // Reads through a duplicate descriptor that the QFile closes itself, so file_'s own descriptor
    // stays open. The duplicate shares the file offset, which writing left at the end, hence the
    // seek to the start.
    QString text() {
        std::fflush(stderr);
        QFile read;
        read.open(dup(fileno(file_)), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
        read.seek(0);
        return QString::fromUtf8(read.readAll());
    }
    // Setting saved_ to -1 makes a second call do nothing, so calling it before the destructor
    // does is harmless.
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            saved_ = -1;
        }
    }

private:
    int saved_ = -1;
    FILE* file_ = nullptr;
};

TEST_F(LogMgrTest, WritesInfoAndCriticalLinesWithTimeStamps) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // A nested folder that does not exist yet, so InitLog has to make every level of it.
    const QString dir = tmp.filePath("AppData/corvala");  // not there yet
    LogMgr::GetInstance()->InitLog(dir);
    const QString path = LogMgr::GetInstance()->logFilePath();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(dir).absolutePath());

    qInfo("login hand-off env %d", 2);
    qCritical() << "open failed.";
    qInfo("名前 ünïcode");
    // Debug goes to the old handler only, so the file holds exactly the three lines above.
    qDebug("not for the file");

    const QStringList lines = logLines(path);
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    // Date, time to the millisecond, then the level in brackets; only info and critical lines are
    // expected here.
    const QRegularExpression stamp(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(info|critical)\] )");
    for (const QString& line : lines) {
        EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
    }
    EXPECT_TRUE(lines[0].endsWith("[info] login hand-off env 2"));
    EXPECT_TRUE(lines[1].endsWith("[critical] open failed."));
    EXPECT_TRUE(lines[2].endsWith("[info] 名前 ünïcode"));
}

// Four threads of 200 lines each give 800 lines. Each must match whole from level to "end", which
// holds only if write's mutex keeps one thread's line from splitting another's.
TEST_F(LogMgrTest, LinesFromSeveralThreadsStayWhole) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    LogMgr::GetInstance()->InitLog(tmp.path());
    const int perThread = 200;
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t) {
        threads << QThread::create([t] {
            for (int i = 0; i < perThread; ++i) {
                qInfo("thread %d line %d end", t, i);
            }
        });
        threads.last()->start();
    }
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
    const QStringList lines = logLines(LogMgr::GetInstance()->logFilePath());
    ASSERT_EQ(lines.size(), 4 * perThread);
    const QRegularExpression whole(R"(\[info\] thread \d line \d+ end$)");
    for (const QString& line : lines) {
        ASSERT_TRUE(whole.match(line).hasMatch()) << line.toStdString();
    }
}

// Lines are dated by the clock, and each goes to the file of its own day:
// a new file starts at midnight.
TEST_F(LogMgrTest, ANewDaysFileStartsAtMidnight) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Half a second before midnight, so the clock alone decides which file each line goes to.
    QDateTime now(QDate(2026, 3, 31), QTime(23, 59, 58, 500));
    LogMgr::GetInstance()->setClock([&now] { return now; });
    LogMgr::GetInstance()->InitLog(tmp.path());
    // The first file is named after the clock's date when InitLog runs, before any line is
    // written.
    EXPECT_EQ(LogMgr::GetInstance()->logFilePath(), tmp.filePath("2026-03-31.log"));
    qInfo("before midnight");
    // Two seconds past midnight: write sees a date that differs from day_ and opens the new day's
    // file before writing.
    now = QDateTime(QDate(2026, 4, 1), QTime(0, 0, 2));
    qInfo("after midnight");
    EXPECT_EQ(LogMgr::GetInstance()->logFilePath(), tmp.filePath("2026-04-01.log"));
    // A later day opens a third file; the next line on the same day joins it instead of starting
    // another.
    now = QDateTime(QDate(2026, 4, 2), QTime(0, 0, 0));
    qWarning("the next day");
    now = QDateTime(QDate(2026, 4, 2), QTime(12, 0, 0));
    qWarning("the same day");

    const QStringList first = logLines(tmp.filePath("2026-03-31.log"));
    ASSERT_EQ(first.size(), 1);
    // The stamp takes the time from the clock, including its 500 milliseconds.
    EXPECT_EQ(first[0], "2026-03-31 23:59:58.500 [info] before midnight");
    EXPECT_EQ(logLines(tmp.filePath("2026-04-01.log")),
              QStringList{"2026-04-01 00:00:02.000 [info] after midnight"});
    EXPECT_EQ(logLines(tmp.filePath("2026-04-02.log")),
              (QStringList{"2026-04-02 00:00:00.000 [warning] the next day",
                           "2026-04-02 12:00:00.000 [warning] the same day"}));
}

// Nothing waits in a buffer: each line is in the file when the call returns,
// as another reader (or the disk after a kill) sees it.
TEST_F(LogMgrTest, EveryLineIsInTheFileAsSoonAsItIsLogged) {
    // The file is read again after every line, so any line kept back in a buffer would fail here.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    LogMgr::GetInstance()->InitLog(tmp.path());
    const QString path = LogMgr::GetInstance()->logFilePath();
    for (int i = 0; i < 20; ++i) {
        qInfo("line %d", i);
        QFile reader(path);
        ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
        EXPECT_TRUE(reader.readAll().endsWith(QStringLiteral("[info] line %1\n").arg(i).toUtf8()));
    }
}

// A full disk or a folder that cannot be written: said once on the error
// output, with the file and the system's reason; the lines go there instead,
// and the file is tried again with each line.
TEST_F(LogMgrTest, AFailedWriteIsSaidOnceAndTheFileIsTriedAgain) {
    // The failure cases need a file system they can fill or make read-only; without one the test
    // is skipped rather than failed.
    if (!TestMount::whyUnavailable().empty()) {
        GTEST_SKIP() << "needs a small file system of its own: " << TestMount::whyUnavailable();
    }
    // mount builds the file system over the folder, spoil makes writing fail, and mend makes room
    // again. folderNamed sends the log to a subfolder, which cannot be made on a read-only file
    // system, so the reason names that folder.
    struct Case {
        const char* what;
        const char* reason;
        std::function<std::unique_ptr<TestMount>(const std::string&)> mount;
        std::function<void(const std::string&)> spoil;
        std::function<void(const std::string&)> mend;
        bool folderNamed;
    };
    const Case cases[] = {
        {"a full disk", "No space left on device",
         [](const std::string& dir) { return TestMount::tmpfs(dir, 64); },
         [](const std::string& dir) { ASSERT_TRUE(TestMount::fill(dir)); },
         [](const std::string& dir) { QFile::remove(QString::fromStdString(dir + "/filler")); },
         false},
        {"a read-only folder", "Read-only file system",
         [](const std::string& dir) { return TestMount::readOnly(dir); }, [](const std::string&) {},
         [](const std::string&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const std::string dir = tmp.path().toStdString();
        std::unique_ptr<TestMount> mount = c.mount(dir);
        ASSERT_TRUE(mount);
        c.spoil(dir);
        ErrorOutput errors;
        // The expected folder text is built the same way as the folder passed to InitLog, so the
        // check below can find it in the error output.
        const QString logDir = tmp.path() + (c.folderNamed ? "/logs" : "");
        LogMgr::GetInstance()->InitLog(logDir);
        for (int i = 0; i < 5; ++i) {
            qInfo("lost line %d", i);
        }
        const QString said = errors.text();
        // Exactly one "log: " line appears, though six tries fail (InitLog and five lines),
        // because failing_ holds back every later report.
        EXPECT_EQ(said.count(QRegularExpression(QStringLiteral("^log: "),
                                                QRegularExpression::MultilineOption)),
                  1)
            << said.toStdString();
        EXPECT_TRUE(said.contains(c.reason)) << said.toStdString();
        EXPECT_TRUE(said.contains(logDir)) << said.toStdString();
        // Each lost line still reached the error output through the handler Qt had before.
        for (int i = 0; i < 5; ++i) {
            EXPECT_TRUE(said.contains(QStringLiteral("lost line %1").arg(i))) << said.toStdString();
        }
        // Only the full disk can be mended inside the case; the read-only folder stays unwritable.
        if (QByteArray(c.what) == "a full disk") {
            // Room again: the next line gets through, after a note of what did not.
            c.mend(dir);
            // The freed room lets write succeed; the lost-lines note goes out in the same buffer
            // as this line, just before it.
            qInfo("written again");
            const QStringList lines = logLines(LogMgr::GetInstance()->logFilePath());
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_TRUE(lines.last().endsWith("[info] written again"))
                << lines.join('\n').toStdString();
            // Five, not six: the failed open in InitLog reports the failure but lost no line.
            EXPECT_TRUE(lines.join('\n').contains(
                "log: 5 line(s) before this one could not be written here"))
                << lines.join('\n').toStdString();
            // Every line, even a fragment left by a short write, begins with a stamp, because the
            // line after a fragment is started on a new line.
            for (const QString& line : lines) {
                EXPECT_TRUE(line.contains(QRegularExpression(R"(^\d{4}-\d\d-\d\d )")))
                    << line.toStdString();
            }
        }
        // Closing the log here leaves no open file on the mount when the mount goes out of scope
        // at the end of the loop body.
        LogMgr::GetInstance()->CloseLog();
        errors.restore();
    }
}

// A plain file where a folder should be makes mkpath fail, so no file ever opens.
TEST_F(LogMgrTest, AnUnusableFolderLeavesTheLogUnstarted) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QFile blocker(tmp.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LogMgr::GetInstance()->InitLog(tmp.filePath("file/sub"));
    EXPECT_TRUE(LogMgr::GetInstance()->logFilePath().isEmpty());
    // write still tries the file for this line, fails quietly because the failure was already
    // reported, and hands the line to the old handler.
    qInfo("goes to the default handler");  // must not crash
}

}  // namespace
