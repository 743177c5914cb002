// The user's private folder for named objects, and the named mutex kept in it:
// what another local user (or a link) put in the way is refused, not used.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "OtherUser.h"
#include "platform/PrivateFolder.h"
#include "platform/windows.h"

using platform::PrivateFolder;

namespace {

mode_t modeOf(const QString& path) {
    struct stat info {};
    lstat(path.toLocal8Bit().constData(), &info);
    return info.st_mode;
}

uid_t ownerOf(const QString& path) {
    struct stat info {};
    lstat(path.toLocal8Bit().constData(), &info);
    return info.st_uid;
}

// The runtime and temporary folders of a session of its own.
class PrivateFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        savedTmp_ = qgetenv("TMPDIR");
        savedHome_ = qgetenv("HOME");
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
        qputenv("TMPDIR", tmp_.path().toLocal8Bit());
        qputenv("HOME", home_.path().toLocal8Bit());
        // Like /tmp: anyone may make things in it.
        chmod(tmp_.path().toLocal8Bit().constData(), 01777);
    }
    void TearDown() override {
        qputenv("XDG_RUNTIME_DIR", savedRuntime_);
        qputenv("TMPDIR", savedTmp_);
        qputenv("HOME", savedHome_);
    }

    QString fallback() const { return home_.path() + "/.corvala-run"; }
    static void skipUnlessOtherUser() {
        const std::string why = OtherUser::whyUnavailable();
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
    }

    QTemporaryDir runtime_;
    QTemporaryDir tmp_;
    QTemporaryDir home_;
    QByteArray savedRuntime_;
    QByteArray savedTmp_;
    QByteArray savedHome_;
};

TEST_F(PrivateFolderTest, TheSessionsRuntimeFolderWhenItIsOursAndClosed) {
    std::string error;
    EXPECT_EQ(PrivateFolder::path(&error), runtime_.path().toStdString()) << error;
    EXPECT_EQ(PrivateFolder::pathOf("a/b\\c"), runtime_.path().toStdString() + "/a_b_c");
    EXPECT_EQ(PrivateFolder::pathOf(".."), std::string());
}

// A runtime folder we cannot trust is passed over for a folder of our own,
// made closed to others.
TEST_F(PrivateFolderTest, AnUntrustedRuntimeFolderGivesWayToOneOfOurOwn) {
    struct Case {
        const char* what;
        std::function<QByteArray()> runtime;
        bool needsOtherUser;
    };
    const QString linked = runtime_.path() + "-link";
    const Case cases[] = {
        {"unset", [] { return QByteArray(); }, false},
        {"relative", [] { return QByteArray("run/user"); }, false},
        {"open to others",
         [&] {
             chmod(runtime_.path().toLocal8Bit().constData(), 0755);
             return runtime_.path().toLocal8Bit();
         },
         false},
        {"a link to a closed folder",
         [&] {
             chmod(runtime_.path().toLocal8Bit().constData(), 0700);
             QFile::link(runtime_.path(), linked);
             return linked.toLocal8Bit();
         },
         false},
        {"another user's",
         [&] {
             chmod(runtime_.path().toLocal8Bit().constData(), 0700);
             EXPECT_EQ(
                 chown(runtime_.path().toLocal8Bit().constData(), OtherUser::kUid, OtherUser::kGid),
                 0);
             return runtime_.path().toLocal8Bit();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsOtherUser && !OtherUser::whyUnavailable().empty()) {
            continue;
        }
        qputenv("XDG_RUNTIME_DIR", c.runtime());
        std::string error;
        EXPECT_EQ(PrivateFolder::path(&error), fallback().toStdString()) << error;
        EXPECT_EQ(modeOf(fallback()) & 07777, 0700u);
        EXPECT_EQ(ownerOf(fallback()), geteuid());
    }
    QFile::remove(linked);
    chown(runtime_.path().toLocal8Bit().constData(), geteuid(), getegid());
}

// Without a runtime folder, ours is in the home, where another user cannot
// make it first; what another user made in the shared temporary folder, where
// it used to be, is no longer in the way.
TEST_F(PrivateFolderTest, WithoutARuntimeFolderOursIsInTheHomeWhereNoOtherUserCanTakeIt) {
    skipUnlessOtherUser();
    qunsetenv("XDG_RUNTIME_DIR");
    const QByteArray home = fallback().toLocal8Bit();
    const QByteArray shared =
        (tmp_.path() + "/corvala-" + QString::number(geteuid())).toLocal8Bit();
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = OtherUser::start([&] {
        close(report[0]);
        const char inHome = mkdir(home.constData(), 0777) == 0 ? 'm' : errno == EACCES ? 'a' : 'x';
        const char inShared = mkdir(shared.constData(), 0777) == 0 ? 'm' : 'x';
        const char results[2] = {inHome, inShared};
        return write(report[1], results, 2) == 2 ? 0 : 1;
    });
    close(report[1]);
    char results[2] = {};
    EXPECT_EQ(read(report[0], results, 2), 2);
    close(report[0]);
    EXPECT_EQ(OtherUser::wait(child, 5000), 0);
    EXPECT_EQ(results[0], 'a') << "another user made our folder in the home first";
    EXPECT_EQ(results[1], 'm');

    std::string error;
    EXPECT_EQ(PrivateFolder::path(&error), fallback().toStdString()) << error;
    EXPECT_EQ(modeOf(fallback()) & 07777, 0700u);
    EXPECT_EQ(ownerOf(fallback()), geteuid());
    rmdir(shared.constData());
}

// A home that other users may write in could hold their folder under our
// name: it is passed over.
TEST_F(PrivateFolderTest, AHomeOpenToOtherUsersIsPassedOver) {
    qunsetenv("XDG_RUNTIME_DIR");
    chmod(home_.path().toLocal8Bit().constData(), 0777);
    // The user database's home or the temporary folder serves: leave it as found.
    const struct passwd* user = getpwuid(geteuid());
    const std::string usersOwn =
        std::string(user ? user->pw_dir : "/nonexistent") + "/.corvala-run";
    const bool hadUsersOwn = access(usersOwn.c_str(), F_OK) == 0;
    std::string error;
    const std::string folder = PrivateFolder::path(&error);
    EXPECT_FALSE(QFile::exists(fallback()));
    EXPECT_NE(folder.rfind(home_.path().toStdString(), 0), 0u) << folder;
    if (folder == usersOwn && !hadUsersOwn) {
        rmdir(folder.c_str());
    }
}

// Our own folder's name, taken first: refused and left as it is.
TEST_F(PrivateFolderTest, AFolderOfOurNameThatIsNotOursIsRefused) {
    qunsetenv("XDG_RUNTIME_DIR");
    struct Case {
        const char* what;
        std::function<void()> plant;
        bool needsOtherUser;
    };
    QTemporaryDir elsewhere;
    const QByteArray path = fallback().toLocal8Bit();
    const Case cases[] = {
        {"open to others",
         [&] {
             mkdir(path.constData(), 0777);
             chmod(path.constData(), 0777);
         },
         false},
        {"a link to a closed folder of ours",
         [&] { symlink(elsewhere.path().toLocal8Bit().constData(), path.constData()); }, false},
        {"a file", [&] { QFile(fallback()).open(QIODevice::WriteOnly); }, false},
        {"another user's",
         [&] {
             mkdir(path.constData(), 0700);
             EXPECT_EQ(chown(path.constData(), OtherUser::kUid, OtherUser::kGid), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsOtherUser && !OtherUser::whyUnavailable().empty()) {
            continue;
        }
        c.plant();
        const mode_t before = modeOf(fallback());
        std::string error;
        EXPECT_EQ(PrivateFolder::path(&error), std::string());
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(PrivateFolder::open("x", true), -1);
        EXPECT_EQ(modeOf(fallback()), before);
        EXPECT_FALSE(QFile::exists(elsewhere.filePath("x")));
        if (unlink(path.constData()) != 0) {
            rmdir(path.constData());
        }
    }
}

TEST_F(PrivateFolderTest, FilesAreMadeClosedAndOpenedAgain) {
    bool created = false;
    std::string error;
    const int first = PrivateFolder::open("object", true, &error, &created);
    ASSERT_GE(first, 0) << error;
    EXPECT_TRUE(created);
    EXPECT_EQ(modeOf(runtime_.filePath("object")) & 0777, 0600u);
    const int second = PrivateFolder::open("object", true, &error, &created);
    ASSERT_GE(second, 0) << error;
    EXPECT_FALSE(created);
    EXPECT_EQ(PrivateFolder::open("missing", false, &error), -1);
    EXPECT_FALSE(QFile::exists(runtime_.filePath("missing")));
    close(first);
    close(second);
}

// What another user or a planted link left under a name is never opened, nor
// is the file a link points to made or changed.
TEST_F(PrivateFolderTest, AFileThatIsNotOursOrALinkIsRefused) {
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath("target");
    struct Case {
        const char* what;
        std::function<void(const QString&)> plant;
        bool needsOtherUser;
    };
    const Case cases[] = {
        {"a link to a missing file",
         [&](const QString& at) { QFile::link(elsewhere.filePath("made"), at); }, false},
        {"a link to a file of ours",
         [&](const QString& at) {
             QFile file(target);
             file.open(QIODevice::WriteOnly);
             file.write("kept");
             file.close();
             QFile::link(target, at);
         },
         false},
        {"open to others",
         [&](const QString& at) {
             QFile(at).open(QIODevice::WriteOnly);
             chmod(at.toLocal8Bit().constData(), 0666);
         },
         false},
        {"a folder", [&](const QString& at) { QDir().mkdir(at); }, false},
        {"another user's",
         [&](const QString& at) {
             QFile(at).open(QIODevice::WriteOnly);
             chmod(at.toLocal8Bit().constData(), 0600);
             EXPECT_EQ(chown(at.toLocal8Bit().constData(), OtherUser::kUid, OtherUser::kGid), 0);
         },
         true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsOtherUser && !OtherUser::whyUnavailable().empty()) {
            continue;
        }
        const std::string name = "planted-" + std::to_string(index++);
        c.plant(runtime_.filePath(QString::fromStdString(name)));
        for (bool create : {false, true}) {
            std::string error;
            EXPECT_EQ(PrivateFolder::open(name, create, &error), -1);
            EXPECT_FALSE(error.empty());
        }
    }
    EXPECT_FALSE(QFile::exists(elsewhere.filePath("made")));
    QFile target_(target);
    ASSERT_TRUE(target_.open(QIODevice::ReadOnly));
    EXPECT_EQ(target_.readAll(), QByteArray("kept"));
}

// The named mutex (and so the single instance) is per user, never opened
// through a link, and a guard that stays locked does not stall it.
TEST_F(PrivateFolderTest, ANamedMutexBehindALinkOrAStuckGuardFailsAtOnce) {
    QTemporaryDir elsewhere;
    const std::string name =
        "{corvala-test-" + QUuid::createUuid().toString(QUuid::Id128).toStdString() + "}";
    const QString mutexFile = runtime_.filePath(QString::fromStdString(name) + ".mutex");
    QFile::link(elsewhere.filePath("made"), mutexFile);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CreateMutexA(nullptr, TRUE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(QFile::exists(elsewhere.filePath("made")));
    QFile::remove(mutexFile);

    // Another holder keeps the guard: refused after a moment, not waited for.
    const int guard = PrivateFolder::open(".named-objects.guard", true);
    ASSERT_GE(guard, 0);
    ASSERT_EQ(flock(guard, LOCK_EX), 0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(CreateMutexA(nullptr, TRUE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_LT(timer.elapsed(), 4000);
    close(guard);
    HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
    EXPECT_NE(mutex, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(mutex);
}

// A process of another user with the same name of mutex has its own object:
// it neither blocks ours nor sees it.
TEST_F(PrivateFolderTest, AnotherUsersMutexOfTheSameNameIsItsOwn) {
    skipUnlessOtherUser();
    const std::string name =
        "{corvala-test-" + QUuid::createUuid().toString(QUuid::Id128).toStdString() + "}";
    HANDLE mine = CreateMutexA(nullptr, TRUE, name.c_str());
    ASSERT_NE(mine, nullptr);
    // The child inherits our runtime folder in its environment, and must not
    // take it for its own.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = OtherUser::start([&] {
        close(report[0]);
        HANDLE theirs = CreateMutexA(nullptr, TRUE, name.c_str());
        const char result = !theirs ? 'f' : GetLastError() == ERROR_ALREADY_EXISTS ? 'e' : 'c';
        return write(report[1], &result, 1) == 1 ? 0 : 1;
    });
    close(report[1]);
    char result = 0;
    EXPECT_EQ(read(report[0], &result, 1), 1);
    close(report[0]);
    EXPECT_EQ(OtherUser::wait(child, 5000), 0);
    // The child, without a home of its own, has the temporary folder.
    EXPECT_EQ(result, 'c');
    EXPECT_TRUE(QFile::exists(runtime_.filePath(QString::fromStdString(name) + ".mutex")));
    CloseHandle(mine);
    QDir(tmp_.path() + "/corvala-" + QString::number(OtherUser::kUid)).removeRecursively();
}

}  // namespace
