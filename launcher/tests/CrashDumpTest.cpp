#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>

#include "CrashDump.h"

namespace {

// An exception as the signal handler describes it.
struct FakeException {
    explicit FakeException(int signal) {
        record.ExceptionCode =
            signal == SIGSEGV ? EXCEPTION_ACCESS_VIOLATION : STATUS_FATAL_APP_EXIT;
        context.Signal = signal;
    }
    EXCEPTION_RECORD record{};
    CONTEXT context{};
    EXCEPTION_POINTERS pointers{&record, &context};
};

// Each case gets a home of its own, and with it its own local data folder.
class CrashDumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldHome_ = qgetenv("HOME");
        qputenv("HOME", home_.path().toLocal8Bit());
        dataDir_ = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        ASSERT_TRUE(dataDir_.startsWith(home_.path()));
    }
    void TearDown() override { qputenv("HOME", oldHome_); }

    QStringList dumps() const { return QDir(dataDir_ + "/dump").entryList(QDir::Files); }

    QTemporaryDir home_;
    QByteArray oldHome_;
    QString dataDir_;
};

QString contents(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

TEST_F(CrashDumpTest, NamesAreTheLocalTimeToTheSecond) {
    const QDateTime when(QDate(2024, 1, 2), QTime(3, 4, 5, 678));
    EXPECT_EQ(CrashDump::fileName(when), QStringLiteral("/20240102-030405.dmp"));
    EXPECT_EQ(CrashDump::fileName(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59))),
              QStringLiteral("/19991231-235959.dmp"));
    EXPECT_EQ(CrashDump::folder(), dataDir_ + "/dump");
}

TEST_F(CrashDumpTest, TheWriterMakesTheDumpFolderAndLetsTheProcessEnd) {
    ASSERT_TRUE(QDir().mkpath(dataDir_));
    FakeException crash(SIGSEGV);
    const QDateTime before = QDateTime::currentDateTime();
    EXPECT_EQ(CrashDump::writer(&crash.pointers), EXCEPTION_EXECUTE_HANDLER);
    const QDateTime after = QDateTime::currentDateTime();

    const QStringList files = dumps();
    ASSERT_EQ(files.size(), 1);
    const QStringList candidates{CrashDump::fileName(before).mid(1),
                                 CrashDump::fileName(after).mid(1)};
    EXPECT_TRUE(candidates.contains(files.first())) << files.first().toStdString();
    const QString text = contents(CrashDump::folder() + "/" + files.first());
    EXPECT_TRUE(text.startsWith(QStringLiteral("corvala crash dump 1\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("signal: 11 SIGSEGV")));
    EXPECT_TRUE(text.contains(QStringLiteral("exception: 0xc0000005")));
}

TEST_F(CrashDumpTest, TwoCrashesInOneSecondShareTheFileAndTheLaterWins) {
    ASSERT_TRUE(QDir().mkpath(dataDir_));
    FakeException first(SIGSEGV);
    FakeException second(SIGABRT);
    // Both must fall into one second; a run that straddles two is tried again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QDir(CrashDump::folder()).removeRecursively();
        const QString startName = CrashDump::fileName(QDateTime::currentDateTime());
        CrashDump::writer(&first.pointers);
        CrashDump::writer(&second.pointers);
        if (CrashDump::fileName(QDateTime::currentDateTime()) == startName) {
            break;
        }
    }
    const QStringList files = dumps();
    ASSERT_EQ(files.size(), 1);
    const QString text = contents(CrashDump::folder() + "/" + files.first());
    EXPECT_TRUE(text.contains(QStringLiteral("signal: 6 SIGABRT")));
    EXPECT_FALSE(text.contains(QStringLiteral("SIGSEGV")));
}

TEST_F(CrashDumpTest, WithoutTheDataFolderNoDumpIsWrittenAndTheProcessStillEnds) {
    // Only the dump folder itself is made, never the folders above it.
    ASSERT_FALSE(QDir(dataDir_).exists());
    FakeException crash(SIGSEGV);
    EXPECT_EQ(CrashDump::writer(&crash.pointers), EXCEPTION_EXECUTE_HANDLER);
    EXPECT_FALSE(QDir(dataDir_).exists());
}

}  // namespace
