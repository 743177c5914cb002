#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>

#include "platform/windows.h"

namespace {

// A path as Windows code passes it: UTF-16 units, one per wchar_t.
std::wstring wide(const QString& path) {
    std::wstring out;
    for (QChar unit : path) {
        out += static_cast<wchar_t>(unit.unicode());
    }
    return out;
}

class CreateFile : public ::testing::Test {
protected:
    HANDLE open(const QString& path, DWORD access, DWORD share, DWORD disposition) {
        return CreateFileW(wide(path).c_str(), access, share, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    QString path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
};

QByteArray contents(const QString& path) {
    QFile file(path);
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
    EXPECT_EQ(open(file, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // A refused CREATE_ALWAYS must not empty the file either.
    EXPECT_EQ(open(file, GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(contents(file), "kept");
    CloseHandle(first);

    HANDLE reader1 = open(file, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    HANDLE reader2 = open(file, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_NE(reader1, INVALID_HANDLE_VALUE);
    EXPECT_NE(reader2, INVALID_HANDLE_VALUE);
    EXPECT_EQ(open(file, GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    CloseHandle(reader1);
    CloseHandle(reader2);
}

TEST_F(CreateFile, NonAsciiNamesAreWrittenAsUtf8) {
    const QString file = path(QString::fromUtf8("d\xc3\xbcmp-\xf0\x9f\x98\x80.dmp"));
    HANDLE h = open(file, GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(QFile::exists(file));
}

}  // namespace
