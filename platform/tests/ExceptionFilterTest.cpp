/*
 * Checks SetUnhandledExceptionFilter through gtest death tests, each of which crashes a child
 * process on purpose. The filters print what they received for the parent to match. The expected
 * end shows what each return value chose: EXCEPTION_EXECUTE_HANDLER exits with 128 plus the
 * signal, EXCEPTION_CONTINUE_SEARCH lets the signal kill the process, and
 * EXCEPTION_CONTINUE_EXECUTION returns to the faulting code. One case writes a dump from the
 * filter and reads it back.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/dbghelp.h"
#include "platform/windows.h"

namespace {

// What the filters of the death tests saw, printed for the parent to match.
LONG reportAndEnd(EXCEPTION_POINTERS* info) {
    // On Linux the main thread's id equals the process id, which is how the main thread is told
    // apart from others.
    std::fprintf(stderr, "filter: code %08x signal %d thread %s\n",
                 info->ExceptionRecord->ExceptionCode, info->ContextRecord->Signal,
                 GetCurrentThreadId() == GetCurrentProcessId() ? "main" : "other");
    return EXCEPTION_EXECUTE_HANDLER;
}

LONG passOn(EXCEPTION_POINTERS*) {
    std::fprintf(stderr, "filter: passing on\n");
    return EXCEPTION_CONTINUE_SEARCH;
}

LONG failInside(EXCEPTION_POINTERS*) {
    std::fprintf(stderr, "filter: failing\n");
    std::abort();
}

LONG hang(EXCEPTION_POINTERS*) {
    std::fprintf(stderr, "filter: hanging\n");
    for (;;) {
        // pause returns after a caught signal and the loop pauses again, so only a signal that
        // ends the process stops it.
        pause();
    }
}

int continued = 0;
LONG continueHere(EXCEPTION_POINTERS* info) {
    continued = info->ContextRecord->Signal;
    // Continuing makes raise return normally, with the signal number recorded in continued.
    return EXCEPTION_CONTINUE_EXECUTION;
}

// The default course of a signal may write a core file; tests want none.
void noCoreFile() {
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

void writeThroughNull() {
    // volatile keeps the store from being removed, so the write really faults.
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

class ExceptionFilter : public ::testing::Test {
protected:
    // With threadsafe death tests the child re-runs the test program from its start instead of
    // forking from the current state.
    void SetUp() override { ::testing::FLAGS_gtest_death_test_style = "threadsafe"; }
    // Clears any filter left set in this process, because the in-process test expects nullptr as
    // the previous filter.
    void TearDown() override { SetUnhandledExceptionFilter(nullptr); }
};

TEST_F(ExceptionFilter, AFaultReachesTheFilterWhichEndsTheProcess) {
    // A null write is reported as c0000005 with signal 11, and the exit code is 128 + 11 = 139.
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(&reportAndEnd);
            writeThroughNull();
        },
        ::testing::ExitedWithCode(128 + SIGSEGV), "filter: code c0000005 signal 11 thread main");
}

TEST_F(ExceptionFilter, EachFatalSignalHasItsExceptionCode) {
    struct Case {
        int signal;
        const char* expected;
    };
    // Each expected text ends in a space, so a signal number cannot match just the start of a
    // longer one.
    const Case cases[] = {
        {SIGABRT, "filter: code 40000015 signal 6 "},
        {SIGILL, "filter: code c000001d signal 4 "},
        {SIGBUS, "filter: code c0000006 signal 7 "},
        {SIGFPE, "filter: code c0000090 signal 8 "},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                SetUnhandledExceptionFilter(&reportAndEnd);
                raise(c.signal);
            },
            ::testing::ExitedWithCode(128 + c.signal), c.expected);
    }
    // std::abort is checked separately from raise(SIGABRT) as a second way for the same signal to
    // arrive.
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(&reportAndEnd);
            std::abort();
        },
        ::testing::ExitedWithCode(128 + SIGABRT), "code 40000015 signal 6");
}

TEST_F(ExceptionFilter, TheFilterRunsOnTheFailingThread) {
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(&reportAndEnd);
            std::thread(&writeThroughNull).join();
        },
        ::testing::ExitedWithCode(128 + SIGSEGV), "signal 11 thread other");
}

TEST_F(ExceptionFilter, PassingOnOrFailingInsideGivesTheDefaultCourse) {
    EXPECT_EXIT(
        {
            noCoreFile();
            SetUnhandledExceptionFilter(&passOn);
            writeThroughNull();
        },
        ::testing::KilledBySignal(SIGSEGV), "filter: passing on");
    EXPECT_EXIT(
        {
            noCoreFile();
            SetUnhandledExceptionFilter(&failInside);
            writeThroughNull();
        },
        ::testing::KilledBySignal(SIGABRT), "filter: failing");
    // With no filter set, nothing is printed and the signal kills the process.
    EXPECT_EXIT(
        {
            noCoreFile();
            SetUnhandledExceptionFilter(nullptr);
            writeThroughNull();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

TEST_F(ExceptionFilter, AFilterThatHangsIsCutShort) {
    // SIGALRM, not SIGSEGV, ends this child, because an alarm cuts off the hanging filter.
    EXPECT_EXIT(
        {
            noCoreFile();
            SetUnhandledExceptionFilter(&hang);
            writeThroughNull();
        },
        ::testing::KilledBySignal(SIGALRM), "filter: hanging");
}

TEST_F(ExceptionFilter, SettingReturnsThePreviousFilterAndExecutionCanContinue) {
    // Runs in this process: SIGBUS comes back through continueHere, and each call returns the
    // filter set before it.
    EXPECT_EQ(SetUnhandledExceptionFilter(&continueHere), nullptr);
    raise(SIGBUS);
    EXPECT_EQ(continued, SIGBUS);
    EXPECT_EQ(SetUnhandledExceptionFilter(&passOn), &continueHere);
    EXPECT_EQ(SetUnhandledExceptionFilter(nullptr), &passOn);
}

// The filter of a real crash writes a dump; here the dump shows the signal.
std::wstring dumpPath;
LONG writeDump(EXCEPTION_POINTERS* info) {
    HANDLE file = CreateFileW(dumpPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    // The dump records the faulting thread and the exception pointers the filter received.
    MINIDUMP_EXCEPTION_INFORMATION exception{GetCurrentThreadId(), info, TRUE};
    MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal, &exception,
                      nullptr, nullptr);
    CloseHandle(file);
    return EXCEPTION_EXECUTE_HANDLER;
}

TEST_F(ExceptionFilter, AFilterCanWriteADumpOfTheFault) {
    // The dying child runs this test again from its start: it finds the path
    // the parent chose in its environment.
    std::unique_ptr<QTemporaryDir> dir;
    // The path is empty only in the parent, which creates the temporary folder and keeps it until
    // the test ends; the child reuses the inherited path.
    QString path = qEnvironmentVariable("PLATFORM_TEST_DUMP_PATH");
    if (path.isEmpty()) {
        dir = std::make_unique<QTemporaryDir>();
        path = dir->filePath("crash.dmp");
        qputenv("PLATFORM_TEST_DUMP_PATH", path.toLocal8Bit());
    }
    dumpPath.clear();
    for (QChar unit : path) {
        dumpPath += static_cast<wchar_t>(unit.unicode());
    }
    EXPECT_EXIT(
        {
            SetUnhandledExceptionFilter(&writeDump);
            writeThroughNull();
        },
        ::testing::ExitedWithCode(128 + SIGSEGV), "");
    // The variable is unset again so that a later run in this process chooses a new folder.
    qunsetenv("PLATFORM_TEST_DUMP_PATH");
    QFile dump(path);
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(dump.readAll());
    if (qEnvironmentVariableIsSet("PLATFORM_TEST_SHOW_DUMP")) {
        std::fprintf(stderr, "%s", qUtf8Printable(text));
    }
    EXPECT_TRUE(text.startsWith("corvala crash dump 1\nprocess: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("signal: 11 SIGSEGV, code 1\n")) << text.toStdString();
    EXPECT_TRUE(
        text.contains(QRegularExpression("exception: 0xc0000005, flags 0x0, address 0x[1-9a-f]")))
        << text.toStdString();
    EXPECT_TRUE(text.contains("fault address: 0x0 (write)\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("backtrace:\n.+\n"))) << text.toStdString();
}

}  // namespace
