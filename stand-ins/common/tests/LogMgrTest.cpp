#include <gtest/gtest.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "LogMgr.h"

namespace {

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
    void TearDown() override { LogMgr::GetInstance()->CloseLog(); }
};

TEST_F(LogMgrTest, WritesInfoAndCriticalLinesWithTimeStamps) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.filePath("AppData/corvala");  // not there yet
    LogMgr::GetInstance()->InitLog(dir);
    const QString path = LogMgr::GetInstance()->logFilePath();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(dir).absolutePath());

    qInfo("login hand-off env %d", 2);
    qCritical() << "open failed.";
    qInfo("名前 ünïcode");
    qDebug("not for the file");

    const QStringList lines = logLines(path);
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    const QRegularExpression stamp(
        R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[(info|critical)\] )");
    for (const QString& line : lines) {
        EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
    }
    EXPECT_TRUE(lines[0].endsWith("[info] login hand-off env 2"));
    EXPECT_TRUE(lines[1].endsWith("[critical] open failed."));
    EXPECT_TRUE(lines[2].endsWith("[info] 名前 ünïcode"));
}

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

TEST_F(LogMgrTest, AnUnusableFolderLeavesTheLogUnstarted) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QFile blocker(tmp.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LogMgr::GetInstance()->InitLog(tmp.filePath("file/sub"));
    EXPECT_TRUE(LogMgr::GetInstance()->logFilePath().isEmpty());
    qInfo("goes to the default handler");  // must not crash
}

}  // namespace
