// The real program, started as a child process in a session of its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "OtherUser.h"
#include "ProgramRun.h"
#include "TestMount.h"

namespace {

const char kProductionKey[] = "c07d3e1a92b84f56d1e0a7c39b25f468";
const char kTestKey[] = "4be1f0829d7c35a6e8f1b20c9d4a7e53";

const char kShown[] = "shown login";

// QProcess sees the -1 of main as the exit status 255.
const int kSecondInstanceStatus = 255;

// Position of the first call of fn in names, or -1.
int firstIndex(const QStringList& names, const char* fn) {
    return names.indexOf(QString::fromLatin1(fn));
}

TEST(Program, ASecondInstanceEndsWithMinusOneBeforeShowingAnythingAndSaysWhy) {
    Session session;
    ProgramRun first(session);
    ASSERT_TRUE(first.waitForLine(kShown)) << first.errors().toStdString();

    ProgramRun second(session);
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), kSecondInstanceStatus);
    EXPECT_FALSE(second.sawLine(kShown));
    const char why[] = "single instance: the program already runs for this user; this start ends";
    EXPECT_TRUE(second.errors().contains(why)) << second.errors().toStdString();
    EXPECT_TRUE(session.log().contains(QStringLiteral("[critical] ") + why))
        << session.log().toStdString();

    // The first runs on; once it ends, the program may start again.
    first.send("ping");
    EXPECT_TRUE(first.waitForLine(QStringLiteral("pong")));
    first.send("close login");
    ASSERT_TRUE(first.waitForExit());
    EXPECT_EQ(first.exitCode(), 0);
    ProgramRun third(session);
    EXPECT_TRUE(third.waitForLine(kShown));
}

// One data folder, one program: a session without a runtime folder finds its
// named objects elsewhere, and still cannot start beside one that has it.
TEST(Program, TwoProgramsNeverRunOnOneDataFolder) {
    for (const bool firstHasRuntime : {true, false}) {
        SCOPED_TRACE(firstHasRuntime ? "the first with a runtime folder"
                                     : "the first without a runtime folder");
        Session session;
        if (!firstHasRuntime) {
            session.dropRuntimeDir();
        }
        ProgramRun first(session);
        ASSERT_TRUE(first.waitForLine(kShown)) << first.errors().toStdString();
        if (firstHasRuntime) {
            session.dropRuntimeDir();
        } else {
            session.restoreRuntimeDir();
        }
        ProgramRun second(session);
        ASSERT_TRUE(second.waitForExit());
        EXPECT_EQ(second.exitCode(), kSecondInstanceStatus);
        EXPECT_FALSE(second.sawLine(kShown));
        const QString why = QStringLiteral(
                                "single instance: another program runs on the data "
                                "folder %1; this start ends")
                                .arg(session.dataDir());
        EXPECT_TRUE(second.errors().contains(why.toUtf8())) << second.errors().toStdString();
        EXPECT_TRUE(session.log().contains(why));
        first.send("close login");
        ASSERT_TRUE(first.waitForExit());
        EXPECT_EQ(first.exitCode(), 0);
    }
}

// The single-instance mutex cannot be had, through what another process put
// in the way or a runtime folder that cannot be written: the program ends at
// once with -1, neither hanging nor starting beside a running instance, and
// says why, naming the folder or file and the system's reason.
TEST(Program, AMutexThatCannotBeHadEndsStartUpAtOnceWithMinusOneAndSaysWhy) {
    struct Case {
        const char* what;
        // A descriptor to keep open or -1; the mount to keep.
        std::function<int(Session&, std::unique_ptr<TestMount>*)> block;
        std::function<QString(Session&)> reason;
        bool needsMount;
    };
    const Case cases[] = {
        {"the folder's guard held by another process",
         [](Session& session, std::unique_ptr<TestMount>*) {
             const QByteArray guard =
                 (session.runtimeDir() + "/.named-objects.guard").toLocal8Bit();
             const int fd = open(guard.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
             EXPECT_EQ(flock(fd, LOCK_EX), 0);
             return fd;
         },
         [](Session& session) {
             return session.runtimeDir() + "/.named-objects.guard stays locked by another process";
         },
         false},
        {"a link at the mutex's name",
         [](Session& session, std::unique_ptr<TestMount>*) {
             QFile::link(session.tmpDir() + "/elsewhere",
                         session.runtimeDir() + "/{32FCBA73-176B-8888-BC5B-7E937B4BE832}.mutex");
             return -1;
         },
         [](Session& session) {
             return session.runtimeDir() + "/{32FCBA73-176B-8888-BC5B-7E937B4BE832}.mutex";
         },
         false},
        {"a read-only runtime folder",
         [](Session& session, std::unique_ptr<TestMount>* mount) {
             std::string error;
             *mount = TestMount::readOnly(session.runtimeDir().toStdString(), &error);
             EXPECT_TRUE(*mount) << error;
             return -1;
         },
         [](Session& session) {
             return "cannot make " + session.runtimeDir() +
                    "/.named-objects.guard: Read-only file system";
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsMount && !TestMount::whyUnavailable().empty()) {
            std::printf("skipping \"%s\": %s\n", c.what, TestMount::whyUnavailable().c_str());
            continue;
        }
        Session session;
        std::unique_ptr<TestMount> mount;
        const int held = c.block(session, &mount);
        QElapsedTimer timer;
        timer.start();
        ProgramRun run(session);
        ASSERT_TRUE(run.waitForExit(10000));
        EXPECT_LT(timer.elapsed(), 8000);
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), kSecondInstanceStatus);
        EXPECT_FALSE(run.sawLine(kShown));
        const QString errors = QString::fromUtf8(run.errors());
        EXPECT_TRUE(errors.contains("single instance: no mutex (error ")) << errors.toStdString();
        EXPECT_TRUE(errors.contains(c.reason(session))) << errors.toStdString();
        EXPECT_TRUE(session.log().contains(c.reason(session))) << session.log().toStdString();
        EXPECT_FALSE(QFile::exists(session.tmpDir() + "/elsewhere"));
        if (held >= 0) {
            close(held);
        }
    }
}

// Without a runtime folder the program's own folder is in the home: what
// another user made first in the shared temporary folder is not in its way.
TEST(Program, WithoutARuntimeFolderAnotherUsersFolderInTheTemporaryFolderIsNoHindrance) {
    if (!OtherUser::whyUnavailable().empty()) {
        GTEST_SKIP() << OtherUser::whyUnavailable();
    }
    Session session;
    session.dropRuntimeDir();
    const QByteArray taken =
        (session.tmpDir() + "/corvala-" + QString::number(geteuid())).toLocal8Bit();
    ASSERT_EQ(mkdir(taken.constData(), 0700), 0);
    ASSERT_EQ(chown(taken.constData(), OtherUser::kUid, OtherUser::kGid), 0);
    ProgramRun run(session);
    ASSERT_TRUE(run.waitForLine(kShown)) << run.errors().toStdString();
    run.send("close login");
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.exitCode(), 0);
}

// A data disk without room: the program runs, says once that its log cannot
// be written, and the lines go to the error output instead.
TEST(Program, AFullDataDiskIsSaidOnceAndTheProgramRuns) {
    if (!TestMount::whyUnavailable().empty()) {
        GTEST_SKIP() << "needs a small file system of its own: " << TestMount::whyUnavailable();
    }
    Session session;
    std::string error;
    auto disk = TestMount::tmpfs(session.dataHome().toStdString(), 128, &error);
    ASSERT_TRUE(disk) << error;
    ASSERT_TRUE(QDir().mkpath(session.dataDir()));
    ASSERT_TRUE(TestMount::fill(session.dataHome().toStdString()));
    ProgramRun run(session);
    ASSERT_TRUE(run.waitForLine(kShown)) << run.errors().toStdString();
    run.send("close login");
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.exitCode(), 0);
    const QString errors = QString::fromUtf8(run.errors());
    EXPECT_EQ(errors.count(QRegularExpression(QStringLiteral("^log: cannot write "),
                                              QRegularExpression::MultilineOption)),
              1)
        << errors.toStdString();
    EXPECT_TRUE(errors.contains("No space left on device")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("cache emoji")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("end: shut down")) << errors.toStdString();
}

TEST(Program, EndingTheLoopWithoutALoginLeavesTheImRuntimesUntouched) {
    Session session;
    ProgramRun run(session);
    ASSERT_TRUE(run.waitForLine(kShown)) << run.errors().toStdString();
    run.send("close login");
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_TRUE(session.journalFunctions().isEmpty())
        << session.journalFunctions().join(' ').toStdString();
}

TEST(Program, StartUpLogsComponentsAndServices) {
    Session session;
    ProgramRun run(session);
    ASSERT_TRUE(run.waitForLine(kShown)) << run.errors().toStdString();
    const QString log = session.log();
    for (const char* line : {"update component started", "audio component started",
                             "request app kit", "cache emoji", "cache gift"}) {
        EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line << "\n" << log.toStdString();
    }
}

class ProgramLogin : public ::testing::TestWithParam<int> {};

TEST_P(ProgramLogin, HandsOverWithTheEnvironmentsKeyAndShutsDownInOrder) {
    const int env = GetParam();
    Session session;
    ProgramRun run(session);
    ASSERT_TRUE(run.waitForLine(kShown)) << run.errors().toStdString();
    run.send("login alice " + QByteArray::number(env));
    ASSERT_TRUE(run.waitForLine(QStringLiteral("handed-over %1").arg(env)));
    // Notification 3: the IM login went through with the key handed over.
    ASSERT_TRUE(run.waitForLine(QStringLiteral("im 3")));
    run.send("open echo");
    ASSERT_TRUE(run.waitForLine(QStringLiteral("opened echo")));
    run.send("close contacts");
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);

    const QString expectedKey = QString::fromLatin1(env == 0 ? kProductionKey : kTestKey);
    QStringList keys;
    for (const QJsonValue& entry : session.journal()) {
        const QJsonObject call = entry.toObject();
        if (call.value("fn").toString() == QLatin1String("nim_client_login")) {
            keys << call.value("args").toArray().at(0).toString();
            EXPECT_EQ(call.value("args").toArray().at(1).toString(), QStringLiteral("alice"));
        }
    }
    EXPECT_EQ(keys, QStringList{expectedKey});
    // The log tells the login and the orderly end.
    const QString log = session.log();
    EXPECT_TRUE(
        log.contains(QStringLiteral("[info] login: handed over for environment %1").arg(env)))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("[info] end: shut down"))) << log.toStdString();

    const QStringList calls = session.journalFunctions();
    const int init = firstIndex(calls, "nim_client_init");
    const int roomInit = firstIndex(calls, "nim_chatroom_init");
    const int roomCleanup = firstIndex(calls, "nim_chatroom_cleanup");
    const int logout = firstIndex(calls, "nim_client_logout");
    const int cleanup = firstIndex(calls, "nim_client_cleanup");
    EXPECT_EQ(calls.count(QStringLiteral("nim_client_init")), 1);
    EXPECT_GE(init, 0);
    EXPECT_GT(roomInit, init);
    EXPECT_GT(roomCleanup, roomInit);
    EXPECT_GT(logout, roomCleanup);
    EXPECT_GT(cleanup, logout);
    EXPECT_TRUE(
        session.journal().at(init).toObject().value("args").toArray().at(2).toString().contains(
            QStringLiteral("\"app_key\":\"") + expectedKey + '"'));
}

INSTANTIATE_TEST_SUITE_P(Environments, ProgramLogin, ::testing::Values(0, 1, 2));

// The first line seen that matches pattern, waiting for it; empty when none
// came (or the run ended without it).
QString waitForMatch(ProgramRun& run, const QRegularExpression& pattern, int timeoutMs = 20000) {
    QString found;
    const auto seen = [&] {
        for (const QString& line : run.lines()) {
            if (pattern.match(line).hasMatch()) {
                found = line;
                return true;
            }
        }
        return false;
    };
    // Once the run has ended, its last lines may still be new: they are read
    // once more after the wait.
    const auto seenOrEnded = [&] { return seen() || !run.running(); };
    (void)QTest::qWaitFor(seenOrEnded, timeoutMs);
    return seen() ? found : QString();
}

TEST(Program, AChatRoomIsListedEnteredTalkedInAndLeftThroughTheControlChannel) {
    Session session;
    ProgramRun run(session);
    ASSERT_TRUE(run.waitForLine(kShown)) << run.errors().toStdString();
    run.send("login alice 1");
    ASSERT_TRUE(run.waitForLine(QStringLiteral("im 3")));

    run.send("rooms");
    for (const char* room : {"room 1001 新手大厅", "room 1002 电影夜谈", "room 1003 音乐角"}) {
        EXPECT_TRUE(run.waitForLine(QString::fromUtf8(room))) << room;
    }

    // In with the room's four members and the user.
    run.send("enter 1001");
    ASSERT_TRUE(run.waitForLine(QStringLiteral("entered 1001 5")));
    // A member of the room speaks first.
    const QString welcome =
        waitForMatch(run, QRegularExpression("^room 1001 (?!alice:)\\w+: .*alice"));
    EXPECT_FALSE(welcome.isEmpty());

    // The user's message comes back acknowledged, then a member answers it.
    run.send("say 1001 大家好，第一次来");
    EXPECT_TRUE(run.waitForLine(QStringLiteral("room 1001 alice: 大家好，第一次来")));
    const QString answer = waitForMatch(
        run, QRegularExpression("^room 1001 (?!alice:)\\w+: @alice .*「大家好，第一次来」"));
    EXPECT_FALSE(answer.isEmpty()) << run.lines().join('\n').toStdString();

    run.send("leave 1001");
    EXPECT_TRUE(run.waitForLine(QStringLiteral("left 1001")));
    run.send("say 1001 no longer in");
    EXPECT_TRUE(run.waitForLine(QStringLiteral("unknown say 1001 no longer in")));
    run.send("enter 1002");
    EXPECT_TRUE(run.waitForLine(QStringLiteral("entered 1002 4")));
    // Pictures of the windows, as the pictures of the README are taken.
    const QString picture = session.dataDir() + QStringLiteral("-room.png");
    run.send("shot room " + picture.toUtf8());
    EXPECT_TRUE(run.waitForLine(QStringLiteral("shot ") + picture));
    EXPECT_FALSE(QImage(picture).isNull());
    run.send("shot chat " + picture.toUtf8());
    EXPECT_TRUE(run.waitForLine(QStringLiteral("shot-failed ") + picture));
    // Typed into the private chat and sent: echo's answer comes back (11).
    run.send("open echo");
    ASSERT_TRUE(run.waitForLine(QStringLiteral("opened echo")));
    run.send("type hello echo");
    EXPECT_TRUE(run.waitForLine(QStringLiteral("im 11")));
    run.send("shot chat " + picture.toUtf8());
    EXPECT_TRUE(run.waitForLine(QStringLiteral("shot ") + picture));
    run.send("close contacts");
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.exitCode(), 0);

    // Through the runtimes: the enter data asked of the IM connection for the
    // user logged in, the entry with it, the message, the exit.
    QStringList roomCalls;
    for (const QJsonValue& entry : session.journal()) {
        const QJsonObject call = entry.toObject();
        const QString fn = call.value("fn").toString();
        const QJsonArray args = call.value("args").toArray();
        if (fn == QLatin1String("nim_plugin_chatroom_request_enter_async") ||
            fn == QLatin1String("nim_chatroom_exit")) {
            roomCalls << fn + " " + QString::number(args.at(0).toDouble(), 'f', 0);
        } else if (fn == QLatin1String("nim_chatroom_enter")) {
            roomCalls << fn + " " + QString::number(args.at(0).toDouble(), 'f', 0);
            EXPECT_TRUE(args.at(1).toString().contains(QStringLiteral("\"account\":\"alice\"")))
                << args.at(1).toString().toStdString();
        } else if (fn == QLatin1String("nim_chatroom_send_msg")) {
            roomCalls << fn + " " + QString::number(args.at(0).toDouble(), 'f', 0);
        }
    }
    EXPECT_EQ(
        roomCalls,
        (QStringList{"nim_plugin_chatroom_request_enter_async 1001", "nim_chatroom_enter 1001",
                     "nim_chatroom_send_msg 1001", "nim_chatroom_exit 1001",
                     "nim_plugin_chatroom_request_enter_async 1002", "nim_chatroom_enter 1002"}));
}

TEST(Program, ACrashWritesADumpNamedAfterTheSecondAndFreesTheInstance) {
    Session session;
    ProgramRun run(session);
    ASSERT_TRUE(run.waitForLine(kShown)) << run.errors().toStdString();
    const qint64 pid = run.pid();
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    run.send("crash");
    ASSERT_TRUE(run.waitForExit());
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    // The dump writer lets the process end quietly.
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 128 + SIGSEGV);

    const QStringList dumps = QDir(session.dumpDir()).entryList(QDir::Files);
    ASSERT_EQ(dumps.size(), 1) << dumps.join(' ').toStdString();
    const QRegularExpression name(QStringLiteral("^(\\d{8}-\\d{6})\\.dmp$"));
    const QRegularExpressionMatch match = name.match(dumps.first());
    ASSERT_TRUE(match.hasMatch()) << dumps.first().toStdString();
    const QDateTime stamp =
        QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMdd-hhmmss"));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);

    QFile dump(session.dumpDir() + "/" + dumps.first());
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(dump.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("corvala crash dump 1\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("process: %1\n").arg(pid)));
    EXPECT_TRUE(text.contains(QStringLiteral("signal: 11 SIGSEGV")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\nend\n")));
    // The log names the dump.
    EXPECT_TRUE(session.log().contains(QStringLiteral("[fatal] crash: signal 11, dump ") +
                                       session.dumpDir() + "/" + dumps.first() + "\n"))
        << session.log().toStdString();

    // The dead instance held the mutex no longer.
    ProgramRun next(session);
    EXPECT_TRUE(next.waitForLine(kShown));
}

// The software renderer's shader cache on a full cache disk used to end the
// program (SIGBUS) as soon as a page was drawn: a home page opens, is drawn
// and the program runs on.
TEST(Program, AFullCacheDiskDoesNotEndTheProgramWhenAPageOpens) {
    if (!TestMount::whyUnavailable().empty()) {
        GTEST_SKIP() << "needs a small file system of its own: " << TestMount::whyUnavailable();
    }
    VirtualDisplay display;
    if (display.display().isEmpty()) {
        GTEST_SKIP() << "needs an X server (Xvfb) to draw with OpenGL";
    }
    Session session;
    session.useDisplay(display.display());
    std::string error;
    auto disk = TestMount::tmpfs(session.cacheDir().toStdString(), 2048, &error);
    ASSERT_TRUE(disk) << error;
    ASSERT_TRUE(TestMount::fill(session.cacheDir().toStdString()));
    ProgramRun run(session);
    ASSERT_TRUE(run.waitForLine(kShown)) << run.errors().toStdString();
    run.send("login alice 1");
    ASSERT_TRUE(run.waitForLine(QStringLiteral("im 3")));
    run.send("open echo");
    ASSERT_TRUE(run.waitForLine(QStringLiteral("opened echo")));
    run.send("avatar");
    const QString shown = waitForMatch(run, QRegularExpression(QStringLiteral("^home-page ")));
    EXPECT_FALSE(shown.isEmpty()) << "exit " << run.exitCode() << "\n"
                                  << run.errors().toStdString();
    const QString picture = session.dataDir() + QStringLiteral("-home.png");
    run.send("shot home " + picture.toUtf8());
    EXPECT_TRUE(waitForMatch(run, QRegularExpression(QStringLiteral("^shot"))).size() > 0);
    run.send("ping");
    EXPECT_TRUE(run.waitForLine(QStringLiteral("pong"))) << run.errors().toStdString();
    EXPECT_TRUE(run.running());
    run.send("close contacts");
    ASSERT_TRUE(run.waitForExit());
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << run.errors().toStdString();
}

TEST(Program, ABrowserSubProcessEndsAtOnceWithoutInstanceOrApplication) {
    Session session;
    ProgramRun first(session);
    ASSERT_TRUE(first.waitForLine(kShown)) << first.errors().toStdString();
    const QString logBefore = session.log();

    // A second instance would end with -1; a sub-process never gets that far.
    ProgramRun renderer(session, {QStringLiteral("--type=renderer")});
    ASSERT_TRUE(renderer.waitForExit());
    EXPECT_EQ(renderer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(renderer.exitCode(), 0);
    EXPECT_FALSE(renderer.sawLine(kShown));
    EXPECT_EQ(session.log(), logBefore);
}

}  // namespace
