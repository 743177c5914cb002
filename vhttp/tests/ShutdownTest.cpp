// Ending the program never waits for the network: a program whose event loop
// ends while a request or a download waits for a server that never answers
// exits at once, its request's caller hears the failure, nothing is left on
// disk, and the next run of the program starts normally.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <ostream>

#include "TestHttpServer.h"

namespace {

// One run of the child program in a session folder of its own.
class ChildRun {
public:
    ChildRun(const QString& sessionDir, const QStringList& arguments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), sessionDir);
        env.insert(QStringLiteral("TMPDIR"), sessionDir);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QCoreApplication::applicationDirPath() + "/vhttp_shutdown_child", arguments);
    }
    ~ChildRun() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    bool waitForLine(const QString& line, int timeoutMs = 10000) {
        QElapsedTimer timer;
        timer.start();
        while (!lines().contains(line)) {
            if (timer.hasExpired(timeoutMs) || process.state() == QProcess::NotRunning) {
                return lines().contains(line);
            }
            process.waitForReadyRead(50);
        }
        return true;
    }
    QStringList lines() {
        output += process.readAllStandardOutput();
        return QString::fromUtf8(output).split('\n', Qt::SkipEmptyParts);
    }

    QProcess process;
    QByteArray output;
};

struct Case {
    const char* mode;
    const char* result;  // what the caller hears after the loop, or "" for nothing
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.mode;
}

class Shutdown : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.isValid());
        ASSERT_TRUE(downloads.isValid());
        server.route("/slow", {200, "OK", "never", 0, true});
        server.route("/ok", {200, "OK", "payload", 0});
    }
    QStringList arguments(const QString& path) const {
        return {QString::fromLatin1(GetParam().mode), server.url(path), target, instance};
    }

    TestHttpServer server;
    QTemporaryDir session;
    QTemporaryDir downloads;
    const QString target = downloads.filePath("avatar");
    const QString instance = QUuid::createUuid().toString(QUuid::WithoutBraces);
};

TEST_P(Shutdown, TheProcessEndsAtOnceWithAServerThatNeverAnswersAndStartsAgain) {
    {
        ChildRun run(session.path(), arguments("/slow"));
        ASSERT_TRUE(run.waitForLine("started")) << run.process.readAllStandardError().toStdString();
        // The loop ends once the server holds the request.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests("/slow") == 1; }, 10000));
        run.process.write("quit\n");
        ASSERT_TRUE(run.waitForLine("loop ended"));
        QElapsedTimer exiting;
        exiting.start();
        ASSERT_TRUE(run.process.waitForFinished(3000)) << "still running 3 s after its loop ended";
        EXPECT_LT(exiting.elapsed(), 3000);
        EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.process.exitCode(), 0) << run.process.readAllStandardError().toStdString();
        EXPECT_EQ(server.requests("/slow"), 1);
        const QStringList lines = run.lines();
        const QString result = QString::fromLatin1(GetParam().result);
        if (result.isEmpty()) {
            EXPECT_EQ(lines, (QStringList{"started", "loop ended"}));
        } else {
            EXPECT_EQ(lines, (QStringList{"started", "loop ended", result}));
        }
        // Nothing of an aborted download is left behind.
        EXPECT_TRUE(QDir(downloads.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    // The instance is free again, and the next run works.
    ChildRun next(session.path(), arguments("/ok"));
    ASSERT_TRUE(next.waitForLine("started")) << next.lines().join(' ').toStdString();
    ASSERT_TRUE(next.waitForLine(GetParam().result[0] ? "result 200" : "done"))
        << next.lines().join(' ').toStdString();
    next.process.write("quit\n");
    ASSERT_TRUE(next.waitForLine("loop ended"));
    ASSERT_TRUE(next.process.waitForFinished(3000));
    EXPECT_EQ(next.process.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(RequestsAndDownloads, Shutdown,
                         ::testing::Values(Case{"request", "result 9999"}, Case{"download", ""},
                                           Case{"managed-download", ""}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             QString name = QString::fromLatin1(info.param.mode);
                             return name.remove('-').toStdString();
                         });

}  // namespace
