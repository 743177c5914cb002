/*
 * Tests CreateFileW, CreateDirectoryW, DeleteFileW and the FILETIME functions against files in a
 * fresh temporary folder for each case. The expectations follow Windows: each disposition creates
 * or opens with its own error code, share modes refuse other opens while a handle lives, and
 * folders open only with FILE_FLAG_BACKUP_SEMANTICS. Calendar conversion is checked at known
 * instants, at the edges of its range and against Qt's clock.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

#include "platform/windows.h"

namespace {

// A path as Windows code passes it: UTF-16 units, one per wchar_t.
std::wstring wide(const QString& path) {
    std::wstring out;
    // A character beyond one UTF-16 unit arrives as two wchar_t surrogates, as Windows passes it.
    for (QChar unit : path) {
        out += static_cast<wchar_t>(unit.unicode());
    }
    return out;
}

class CreateFile : public ::testing::Test {
protected:
    // Every open passes FILE_ATTRIBUTE_NORMAL and no security attributes or template.
    HANDLE open(const QString& path, DWORD access, DWORD share, DWORD disposition) {
        return CreateFileW(wide(path).c_str(), access, share, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    QString path(const QString& name) const { return dir_.filePath(name); }

    // QTemporaryDir removes the folder and its contents when the fixture ends.
    QTemporaryDir dir_;
};

QByteArray contents(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty.
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

TEST_F(CreateFile, CreateAlwaysMakesOrEmptiesTheFile) {
    const QString file = path("dump.dmp");
    HANDLE made = open(file, GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(made);

    QFile existing(file);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old contents");
    existing.close();

    HANDLE again = open(file, GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    // A second CREATE_ALWAYS still succeeds, reports ERROR_ALREADY_EXISTS and empties the twelve
    // bytes written in between.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(contents(file).isEmpty());
    CloseHandle(again);
}

TEST_F(CreateFile, DispositionsFollowWindows) {
    const QString file = path("a.txt");
    struct Case {
        DWORD disposition;
        bool exists;
        bool opens;
        DWORD error;
    };
    // Dispositions whose outcome depends on the file appear both with and without it; 0 is not one
    // of the defined dispositions.
    const Case cases[] = {
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND},
        {CREATE_NEW, false, true, ERROR_SUCCESS},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS},
        {OPEN_EXISTING, true, true, ERROR_SUCCESS},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS},
        {OPEN_ALWAYS, false, true, ERROR_SUCCESS},
        {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS},
        {0, false, false, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        // Each case starts with no file, or with an empty one when exists is set.
        QFile::remove(file);
        if (c.exists) {
            QFile f(file);
            f.open(QIODevice::WriteOnly);
        }
        HANDLE h = open(file, GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << "disposition " << c.disposition;
        EXPECT_EQ(GetLastError(), c.error) << "disposition " << c.disposition;
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
        }
    }
}

TEST_F(CreateFile, AMissingFolderIsNotCreated) {
    HANDLE h = open(path("missing/dump.dmp"), GENERIC_WRITE, 0, CREATE_ALWAYS);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // A folder opened like a file, without FILE_FLAG_BACKUP_SEMANTICS, is refused with
    // ERROR_ACCESS_DENIED.
    EXPECT_EQ(open(dir_.path(), GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(CreateFile, AFileOpenedWithoutSharingExcludesOthers) {
    const QString file = path("locked.bin");
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("kept");
    kept.close();
    HANDLE first = open(file, GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // A share mode of 0 on the first handle refuses even a reader that would itself share reading.
    EXPECT_EQ(open(file, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // A refused CREATE_ALWAYS must not empty the file either.
    EXPECT_EQ(open(file, GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(contents(file), "kept");
    CloseHandle(first);

    // Two readers that each allow reading can be open together, but a writer asking for no sharing
    // is refused while either is open.
    HANDLE reader1 = open(file, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    HANDLE reader2 = open(file, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_NE(reader1, INVALID_HANDLE_VALUE);
    EXPECT_NE(reader2, INVALID_HANDLE_VALUE);
    EXPECT_EQ(open(file, GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    CloseHandle(reader1);
    CloseHandle(reader2);
}

// A folder opens for its sharing alone: two programs that each open it
// without sharing cannot both hold it, and a process's end lets it go.
TEST_F(CreateFile, AFolderOpensOnlyAsAskedAndThenForItsSharing) {
    const auto openFolder = [&](DWORD share, DWORD flags, DWORD disposition = OPEN_EXISTING) {
        return CreateFileW(wide(dir_.path()).c_str(), GENERIC_READ, share, nullptr, disposition,
                           flags, nullptr);
    };
    // Without FILE_FLAG_BACKUP_SEMANTICS the folder does not open, and with it only OPEN_EXISTING
    // is accepted.
    EXPECT_EQ(openFolder(0, FILE_ATTRIBUTE_NORMAL), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(openFolder(0, FILE_FLAG_BACKUP_SEMANTICS, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    HANDLE held = openFolder(0, FILE_FLAG_BACKUP_SEMANTICS);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(openFolder(0, FILE_FLAG_BACKUP_SEMANTICS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(held);
    // Once the holder closes, the same unshared open succeeds again.
    HANDLE again = openFolder(0, FILE_FLAG_BACKUP_SEMANTICS);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
}

TEST_F(CreateFile, ADirectoryIsMadeOnlyAtItsLastLevelAndFilesAreDeleted) {
    struct Case {
        const char* name;
        BOOL made;
        DWORD error;
    };
    // The cases run in order, so the second finds the folder the first one made.
    const Case cases[] = {
        {"dump", TRUE, ERROR_SUCCESS},
        {"dump", FALSE, ERROR_ALREADY_EXISTS},
        {"missing/dump", FALSE, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CreateDirectoryW(wide(path(c.name)).c_str(), nullptr), c.made);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // The failed nested case left no intermediate folder behind.
    EXPECT_FALSE(QFile::exists(path("missing")));

    QFile(path("dump/a.dmp")).open(QIODevice::WriteOnly);
    EXPECT_TRUE(DeleteFileW(wide(path("dump/a.dmp")).c_str()));
    EXPECT_FALSE(QFile::exists(path("dump/a.dmp")));
    EXPECT_FALSE(DeleteFileW(wide(path("dump/a.dmp")).c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // DeleteFileW removes files only; a folder is refused and stays.
    EXPECT_FALSE(DeleteFileW(wide(path("dump")).c_str()));
    EXPECT_TRUE(QFile::exists(path("dump")));
    // A name longer than the system takes is refused, not cut.
    EXPECT_EQ(open(path(QString(5000, 'x')), GENERIC_WRITE, 0, CREATE_ALWAYS),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

TEST(FileTime, TurnsIntoTheCalendarDateAndTime) {
    struct Case {
        unsigned long long ticks;
        SYSTEMTIME expected;
    };
    const unsigned long long unixEpoch = 116444736000000000ull;
    const unsigned long long second = 10000000ull;
    // Expected fields follow SYSTEMTIME order: year, month, day of week with Sunday as 0, day,
    // hour, minute, second and milliseconds. 1970-01-01 was a Thursday, hence 4.
    const Case cases[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {unixEpoch, {1970, 1, 4, 1, 0, 0, 0, 0}},
        {unixEpoch - 1, {1969, 12, 3, 31, 23, 59, 59, 999}},
        // 2000-02-29 12:34:56.789 UTC, a Tuesday.
        {unixEpoch + 951827696ull * second + 7890000, {2000, 2, 2, 29, 12, 34, 56, 789}},
        // 2100-03-01, after a 28-day February.
        {unixEpoch + 4107542400ull * second, {2100, 3, 1, 1, 0, 0, 0, 0}},
        {0x7fffffffffffffffull, {30828, 9, 4, 14, 2, 48, 5, 477}},
    };
    // One tick before 1970 leaves 9999999 ticks of its last second, which read as 999 milliseconds
    // and are not rounded up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        const FILETIME time{static_cast<DWORD>(c.ticks), static_cast<DWORD>(c.ticks >> 32)};
        SYSTEMTIME got{};
        ASSERT_TRUE(FileTimeToSystemTime(&time, &got));
        EXPECT_EQ(got.wYear, c.expected.wYear);
        EXPECT_EQ(got.wMonth, c.expected.wMonth);
        EXPECT_EQ(got.wDayOfWeek, c.expected.wDayOfWeek);
        EXPECT_EQ(got.wDay, c.expected.wDay);
        EXPECT_EQ(got.wHour, c.expected.wHour);
        EXPECT_EQ(got.wMinute, c.expected.wMinute);
        EXPECT_EQ(got.wSecond, c.expected.wSecond);
        EXPECT_EQ(got.wMilliseconds, c.expected.wMilliseconds);
    }
    // A high word of 0x80000000 makes a count of 2^63, the first value that is refused.
    const FILETIME tooLate{0, 0x80000000u};
    SYSTEMTIME unused{};
    EXPECT_FALSE(FileTimeToSystemTime(&tooLate, &unused));

    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const unsigned long long ticks =
        (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // Ticks since 1970 are turned into milliseconds and compared with Qt's clock, allowing up to a
    // second of difference.
    const long long drift =
        static_cast<long long>((ticks - unixEpoch) / 10000) - QDateTime::currentMSecsSinceEpoch();
    EXPECT_LT(std::llabs(drift), 1000);
}

TEST_F(CreateFile, NonAsciiNamesAreWrittenAsUtf8) {
    // The escapes are multi-byte UTF-8 sequences, so the name is not plain ASCII.
    const QString file = path(QString::fromUtf8("d\xc3\xbcmp-\xf0\x9f\x98\x80.dmp"));
    HANDLE h = open(file, GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(QFile::exists(file));
}

}  // namespace
