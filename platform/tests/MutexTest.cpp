#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <thread>

#include "platform/windows.h"

namespace {

std::string uniqueName() {
    return "{corvala-test-" + QUuid::createUuid().toString(QUuid::Id128).toStdString() + "}";
}

// Creates (or opens) the mutex; the bool tells whether it existed already.
std::pair<HANDLE, bool> create(const std::string& name) {
    SetLastError(ERROR_INVALID_HANDLE);
    HANDLE handle = CreateMutexA(nullptr, TRUE, name.c_str());
    return {handle, GetLastError() == ERROR_ALREADY_EXISTS};
}

// Another process holding the mutex until it is told to let go or is killed.
class Holder {
public:
    explicit Holder(const std::string& name) {
        process_.setProgram(QCoreApplication::applicationDirPath() + "/platform_mutex_holder");
        process_.setArguments({QString::fromStdString(name)});
        process_.start();
    }
    ~Holder() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    QByteArray firstLine() {
        while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {
        }
        return process_.readLine().trimmed();
    }
    void release() {
        process_.write("\n");
        process_.closeWriteChannel();
        process_.waitForFinished(5000);
    }
    void kill() {
        process_.kill();
        process_.waitForFinished(5000);
    }

private:
    QProcess process_;
};

// Named objects live in the session's runtime folder; each case has its own,
// so that nothing of it is left behind.
class NamedMutex : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", saved_); }

    QTemporaryDir runtime_;
    QByteArray saved_;
};

TEST_F(NamedMutex, TheFirstCreatesLaterOnesOpenWhileAnyHandleIsOpen) {
    const std::string name = uniqueName();
    auto [first, firstExisted] = create(name);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(firstExisted);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    auto [second, secondExisted] = create(name);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(secondExisted);

    // The creator's handle goes; the object lives on through the second.
    EXPECT_NE(CloseHandle(first), FALSE);
    auto [third, thirdExisted] = create(name);
    EXPECT_TRUE(thirdExisted);
    EXPECT_NE(CloseHandle(second), FALSE);
    EXPECT_NE(CloseHandle(third), FALSE);

    auto [again, againExisted] = create(name);
    EXPECT_FALSE(againExisted);
    CloseHandle(again);
    // The name is kept in the runtime folder of the session.
    EXPECT_TRUE(QFile::exists(runtime_.filePath(QString::fromStdString(name) + ".mutex")));
}

TEST_F(NamedMutex, NamesAreIndependentAndUnnamedOnesNeverExist) {
    const std::string name = uniqueName();
    auto [a, aExisted] = create(name);
    auto [b, bExisted] = create(name + "-other");
    EXPECT_FALSE(aExisted);
    EXPECT_FALSE(bExisted);

    HANDLE unnamed1 = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE unnamed2 = CreateMutexA(nullptr, FALSE, nullptr);
    EXPECT_NE(unnamed1, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_NE(unnamed2, unnamed1);
    for (HANDLE h : {a, b, unnamed1, unnamed2}) {
        EXPECT_NE(CloseHandle(h), FALSE);
    }
}

TEST_F(NamedMutex, NamesWithSlashesAreKeptApartFromFolders) {
    const std::string name = "Local\\" + uniqueName() + "/x";
    auto [a, aExisted] = create(name);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(aExisted);
    auto [b, bExisted] = create(name);
    EXPECT_TRUE(bExisted);
    CloseHandle(a);
    CloseHandle(b);
}

TEST_F(NamedMutex, AnotherProcessSeesItAndItGoesWhenThatProcessCloses) {
    const std::string name = uniqueName();
    Holder holder(name);
    ASSERT_EQ(holder.firstLine(), "created");
    auto [mine, existed] = create(name);
    EXPECT_TRUE(existed);
    CloseHandle(mine);

    holder.release();
    auto [later, laterExisted] = create(name);
    EXPECT_FALSE(laterExisted);

    // And the other way round: ours exists for a second process.
    Holder second(name);
    EXPECT_EQ(second.firstLine(), "exists");
    CloseHandle(later);
}

TEST_F(NamedMutex, ADyingProcessLeavesNothingBehind) {
    const std::string name = uniqueName();
    Holder holder(name);
    ASSERT_EQ(holder.firstLine(), "created");
    holder.kill();
    auto [mine, existed] = create(name);
    EXPECT_FALSE(existed);
    CloseHandle(mine);
}

TEST(Handles, CloseHandleRefusesWhatIsNotAHandle) {
    int notAHandle[8] = {};
    EXPECT_EQ(CloseHandle(nullptr), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CloseHandle(notAHandle), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The pseudo-handle of the process closes without effect.
    EXPECT_NE(CloseHandle(GetCurrentProcess()), FALSE);
}

TEST(Process, IdsAreThoseOfTheKernel) {
    EXPECT_EQ(GetCurrentProcess(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(QCoreApplication::applicationPid()));
    // The main thread carries the process id.
    EXPECT_EQ(GetCurrentThreadId(), GetCurrentProcessId());
    DWORD other = 0;
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, GetCurrentThreadId());
}

}  // namespace
