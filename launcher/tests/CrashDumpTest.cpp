/*
 * Tests the crash-dump writer in this process, and once in a separate crashing program. Each
 * fixture case points HOME at a fresh temporary folder, so the app-local data folder is new and,
 * until a case makes it, absent. CrashDump::install must run before writer, and again after the
 * time zone changes. The writer is called directly with a made-up exception, and each case checks
 * what it leaves behind. It checks the dump's name (local time to the second), its place under the
 * data folder's dump folder, its framing and signal lines, the fatal line in the log, and that it
 * always returns EXCEPTION_EXECUTE_HANDLER.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>

#include "CrashDump.h"
#include "LogMgr.h"
#include "TestMount.h"

namespace {

// An exception as the signal handler describes it.
struct FakeException {
    // SIGSEGV gets the access-violation code and any other signal the fatal-exit status, with the
    // signal number in the context. Every other field stays zeroed by the member initializers.
    explicit FakeException(int signal) {
        record.ExceptionCode =
            signal == SIGSEGV ? EXCEPTION_ACCESS_VIOLATION : STATUS_FATAL_APP_EXIT;
        context.Signal = signal;
    }
    EXCEPTION_RECORD record{};
    CONTEXT context{};
    // Points at the two members above, so a FakeException must stay where it was made: a copy's
    // pointers would still lead into the original.
    EXCEPTION_POINTERS pointers{&record, &context};
};

// An unreadable file gives empty text, so checks on its contents fail rather than stop the test.
QString contents(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// Each case gets a home of its own, and with it its own local data folder,
// for which the writer is prepared.
class CrashDumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept so TearDown can put the caller's HOME back.
        oldHome_ = qgetenv("HOME");
        qputenv("HOME", home_.path().toLocal8Bit());
        // With HOME set to the temporary folder, the app-local data location lies inside it unless
        // the environment overrides it, which the next line catches. The folder itself is not made
        // here.
        dataDir_ = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        ASSERT_TRUE(dataDir_.startsWith(home_.path()));
        // Prepares the writer for this data folder. The zone case below shows that the local-time
        // offset is fixed here too.
        CrashDump::install(dataDir_);
        // The test program itself keeps its default course on a crash.
        SetUnhandledExceptionFilter(nullptr);
    }
    void TearDown() override {
        // Closes whatever log a case opened, so the next case's InitLog starts on a fresh file.
        LogMgr::GetInstance()->CloseLog();
        qputenv("HOME", oldHome_);
    }

    // Only regular files in the dump folder; an empty list when that folder does not exist.
    QStringList dumps() const { return QDir(dataDir_ + "/dump").entryList(QDir::Files); }

    QTemporaryDir home_;
    QByteArray oldHome_;
    QString dataDir_;
};

TEST_F(CrashDumpTest, NamesAreTheLocalTimeToTheSecond) {
    const QDateTime when(QDate(2024, 1, 2), QTime(3, 4, 5, 678));
    // Names keep a leading slash, which is why other cases drop it with mid(1). Milliseconds are
    // dropped: 03:04:05.678 gives 030405.
    EXPECT_EQ(CrashDump::fileName(when), QStringLiteral("/20240102-030405.dmp"));
    EXPECT_EQ(CrashDump::fileName(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59))),
              QStringLiteral("/19991231-235959.dmp"));
    EXPECT_EQ(CrashDump::folder(), dataDir_ + "/dump");
}

// The name's local time comes from the offset prepared at install, whatever
// the zone: a zone far from UTC shows it.
TEST_F(CrashDumpTest, TheNameIsTheLocalTimeOfTheZoneTheWriterWasPreparedIn) {
    // Only the dump folder is made by the writer, so its parent must exist first.
    ASSERT_TRUE(QDir().mkpath(dataDir_));
    const QByteArray oldZone = qgetenv("TZ");
    // POSIX zone strings count west as positive, so XYZ-14 is fourteen hours ahead of UTC and
    // ABC+11 eleven hours behind. The two named zones have half-hour offsets.
    for (const char* zone : {"UTC0", "XYZ-14", "ABC+11", "Asia/Kolkata", "America/St_Johns"}) {
        SCOPED_TRACE(zone);
        qputenv("TZ", zone);
        // Makes the C library read the new TZ before install and QDateTime use it.
        tzset();
        CrashDump::install(dataDir_);
        SetUnhandledExceptionFilter(nullptr);
        // Each zone must leave exactly one dump, so the previous zone's file goes first.
        QDir(CrashDump::folder()).removeRecursively();
        FakeException crash(SIGSEGV);
        const QString before = CrashDump::fileName(QDateTime::currentDateTime()).mid(1);
        CrashDump::writer(&crash.pointers);
        const QString after = CrashDump::fileName(QDateTime::currentDateTime()).mid(1);
        const QStringList files = dumps();
        ASSERT_EQ(files.size(), 1);
        // The write may cross a second boundary, so the name taken just before it and the name
        // taken just after it are both accepted.
        EXPECT_TRUE(files.first() == before || files.first() == after)
            << files.first().toStdString() << " " << before.toStdString();
    }
    // qgetenv gives a null array for an unset variable, so an unset TZ is unset again instead of
    // set to empty.
    if (oldZone.isNull()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", oldZone);
    }
    tzset();
}

TEST_F(CrashDumpTest, TheWriterMakesTheDumpFolderNotesTheDumpInTheLogAndLetsTheProcessEnd) {
    ASSERT_TRUE(QDir().mkpath(dataDir_));
    LogMgr::GetInstance()->InitLog(dataDir_);
    FakeException crash(SIGSEGV);
    const QDateTime before = QDateTime::currentDateTime();
    // The writer's result lets the process end instead of trying to go on.
    EXPECT_EQ(CrashDump::writer(&crash.pointers), EXCEPTION_EXECUTE_HANDLER);
    const QDateTime after = QDateTime::currentDateTime();

    const QStringList files = dumps();
    ASSERT_EQ(files.size(), 1);
    const QStringList candidates{CrashDump::fileName(before).mid(1),
                                 CrashDump::fileName(after).mid(1)};
    EXPECT_TRUE(candidates.contains(files.first())) << files.first().toStdString();
    // The full path as the log must name it.
    const QString path = CrashDump::folder() + "/" + files.first();
    const QString text = contents(path);
    EXPECT_TRUE(text.startsWith(QStringLiteral("corvala crash dump 1\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("signal: 11 SIGSEGV")));
    EXPECT_TRUE(text.contains(QStringLiteral("exception: 0xc0000005")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\nend\n")));

    const QString log = contents(LogMgr::GetInstance()->logFilePath());
    // Without multiline matching this is the whole log. A timestamp with milliseconds, the fatal
    // level, the signal and the dump path make its only line. The path is escaped because it holds
    // characters that regular expressions treat specially, such as dots.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[fatal\] )"
                                          R"(crash: signal 11, dump )") +
                           QRegularExpression::escape(path) + "\n$")
            .match(log)
            .hasMatch())
        << log.toStdString();
}

TEST_F(CrashDumpTest, TwoCrashesInOneSecondShareTheFileAndTheLaterWins) {
    ASSERT_TRUE(QDir().mkpath(dataDir_));
    FakeException first(SIGSEGV);
    // A different signal, so the surviving text shows which write won.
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
    // No trace of the first write remains, so the second write replaced the file instead of
    // appending to it.
    EXPECT_FALSE(text.contains(QStringLiteral("SIGSEGV")));
}

TEST_F(CrashDumpTest, WithoutTheDataFolderNoDumpIsWrittenAndTheProcessStillEnds) {
    // Only the dump folder itself is made, never the folders above it.
    ASSERT_FALSE(QDir(dataDir_).exists());
    FakeException crash(SIGSEGV);
    // The fresh HOME has no data folder, so the writer has nowhere to put its dump folder, yet it
    // still returns the value that ends the process.
    EXPECT_EQ(CrashDump::writer(&crash.pointers), EXCEPTION_EXECUTE_HANDLER);
    EXPECT_FALSE(QDir(dataDir_).exists());
}

// A disk that fills while the dump is written, or is full before: no file
// is left that looks like a dump and tells nothing; the log says so.
TEST_F(CrashDumpTest, AWriteThatFailsOnAFullDiskLeavesNoFile) {
    if (!TestMount::whyUnavailable().empty()) {
        GTEST_SKIP() << "needs a small file system of its own: " << TestMount::whyUnavailable();
    }
    ASSERT_TRUE(QDir().mkpath(dataDir_));
    // The log lives off the small disk, so the full disk cannot stop the log line that the end of
    // the case looks for.
    QTemporaryDir logDir;
    LogMgr::GetInstance()->InitLog(logDir.path());
    std::string error;
    // Gives the data folder a small file system of its own; error holds why that failed.
    auto disk = TestMount::tmpfs(dataDir_.toStdString(), 64, &error);
    ASSERT_TRUE(disk) << error;
    // Both ways round: the dump folder already exists when the disk fills, or the writer must make
    // it on the full disk.
    for (const bool folderFirst : {true, false}) {
        SCOPED_TRACE(folderFirst ? "dump folder there before" : "dump folder made by the writer");
        // Clears the previous round's files before the disk is filled again.
        QFile::remove(dataDir_ + "/filler");
        QDir(CrashDump::folder()).removeRecursively();
        if (folderFirst) {
            ASSERT_TRUE(QDir().mkpath(CrashDump::folder()));
        }
        ASSERT_TRUE(TestMount::fill(dataDir_.toStdString()));
        FakeException crash(SIGSEGV);
        EXPECT_EQ(CrashDump::writer(&crash.pointers), EXCEPTION_EXECUTE_HANDLER);
        EXPECT_TRUE(dumps().isEmpty()) << dumps().join(' ').toStdString();
    }
    // Checked once after both rounds; the log must say no dump was written and name where it would
    // have gone.
    EXPECT_TRUE(contents(LogMgr::GetInstance()->logFilePath())
                    .contains(QStringLiteral("[fatal] crash: signal 11, no dump written to ")));
}

// A crash while another thread holds the allocator's lock: the writer, which
// neither allocates nor locks, still leaves a whole dump, and at once.
TEST(CrashDumpChild, ACrashWhileTheAllocatorIsHeldOrBusyLeavesAWholeDumpWithinTwoSeconds) {
    const QByteArray seedText = qgetenv("CRASH_TEST_SEED");
    // An unset CRASH_TEST_SEED gives a random seed. It is printed so a failing run can be repeated
    // with the same one.
    const quint32 seed =
        seedText.isEmpty() ? QRandomGenerator::global()->generate() : seedText.toUInt();
    std::printf("CRASH_TEST_SEED=%u\n", seed);
    QRandomGenerator random(seed);
    struct Case {
        const char* how;
        int runs;
    };
    // Twenty-two crashes in all: six with the allocator held, fourteen with it busy, two plain.
    const Case cases[] = {{"allocator-held", 6}, {"allocator-busy", 14}, {"plain", 2}};
    int reports = 0;
    int crashes = 0;
    for (const Case& c : cases) {
        for (int run = 0; run < c.runs; ++run) {
            SCOPED_TRACE(std::string(c.how) + " run " + std::to_string(run));
            QTemporaryDir data;
            QStringList arguments{data.path(), QString::fromLatin1(c.how)};
            if (QByteArray(c.how) == "allocator-busy") {
                // The busy case gets a third argument from the seed, in the range 200 up to but
                // not including 20000.
                arguments << QString::number(random.bounded(200, 20000));
            }
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // One arena for all threads: the busy ones take the crashing
            // thread's lock over and over.
            env.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("1"));
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationDirPath() + "/launcher_crash_child",
                        arguments);
            ASSERT_TRUE(child.waitForStarted(10000));
            QElapsedTimer timer;
            QByteArray output;
            // Reads until the child says it is crashing. If the child ends first, its last output
            // is taken and the loop stops, so the assert below reports the exit code and the error
            // output.
            while (!output.contains("crashing")) {
                if (!child.waitForReadyRead(10000) && child.state() == QProcess::NotRunning) {
                    output += child.readAllStandardOutput();
                    break;
                }
                output += child.readAllStandardOutput();
            }
            ASSERT_TRUE(output.contains("crashing"))
                << "exit " << child.exitCode() << " " << child.readAllStandardError().data();
            // The clock starts once "crashing" is seen, so it measures only crash to exit, which
            // must take at most two seconds.
            timer.start();
            const bool ended = child.waitForFinished(10000);
            const qint64 took = timer.elapsed();
            ++crashes;
            EXPECT_TRUE(ended);
            EXPECT_LE(took, 2000);
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
            // A normal exit with 128 plus the signal number: the child ends by exiting with that
            // code. Death by the signal itself would show as a crash exit.
            EXPECT_EQ(child.exitCode(), 128 + SIGSEGV);
            const QStringList files =
                QDir(data.path() + "/dump").entryList({QStringLiteral("*.dmp")}, QDir::Files);
            ASSERT_EQ(files.size(), 1);
            const QString text = contents(data.path() + "/dump/" + files.first());
            EXPECT_TRUE(text.startsWith(QStringLiteral("corvala crash dump 1\n")));
            EXPECT_TRUE(text.contains(QStringLiteral("signal: 11 SIGSEGV")));
            EXPECT_TRUE(text.endsWith(QStringLiteral("\nend\n"))) << text.toStdString();
            QString log;
            // Logs are the .log files at the top of the child's data folder.
            for (const QString& name : QDir(data.path()).entryList({QStringLiteral("*.log")})) {
                log += contents(data.path() + "/" + name);
            }
            EXPECT_TRUE(log.contains(QStringLiteral("[fatal] crash: signal 11, dump ") +
                                     data.path() + "/dump/" + files.first() + "\n"))
                << log.toStdString();
            // A run counts toward the summary only when it ended, ended in time and left the end
            // marker. The failures above are already recorded; the summary just counts whole
            // reports.
            if (ended && took <= 2000 && text.endsWith(QStringLiteral("\nend\n"))) {
                ++reports;
            }
        }
    }
    std::printf("crashes with a whole report within 2 s: %d of %d\n", reports, crashes);
}

}  // namespace
