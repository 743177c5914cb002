#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <kvstore/KeyValueStore.h>

#include "AppkitMgr.h"
#include "HttpSet.h"
#include "LogCapture.h"
#include "LoginCache.h"
#include "PrivateStorage.h"
#include "ResourceCache.h"
#include "RunInFile.h"

namespace {

TEST(Services, SingletonsAreProcessWide) {
    EXPECT_EQ(LoginCache::ins(), LoginCache::ins());
    EXPECT_EQ(AppkitMgr::GetInstance(), AppkitMgr::GetInstance());
    EXPECT_EQ(ResourceCache::GetInstance(), ResourceCache::GetInstance());
    EXPECT_EQ(PrivateStorage::GetInstance(), PrivateStorage::GetInstance());
}

TEST(Services, LoginCacheHandsBackTheStoredUser) {
    EXPECT_TRUE(LoginCache::ins()->userInfo(true).token.isEmpty());
    EXPECT_EQ(LoginCache::ins()->userInfo(true).gender, 0);

    UserInfo user;
    user.token = "tok";
    user.uid = "1001";
    user.userId = "u-1001";
    user.avatar = "http://a/1.png";
    user.name = "Zoë";
    user.diamond_vip_level_v2 = "3";
    user.gender = 2;
    LoginCache::ins()->setUserInfo(user);
    for (bool local : {true, false}) {
        const UserInfo got = LoginCache::ins()->userInfo(local);
        EXPECT_EQ(got.token, "tok");
        EXPECT_EQ(got.uid, "1001");
        EXPECT_EQ(got.userId, "u-1001");
        EXPECT_EQ(got.avatar, "http://a/1.png");
        EXPECT_EQ(got.name, QString::fromUtf8("Zoë"));
        EXPECT_EQ(got.diamond_vip_level_v2, "3");
        EXPECT_EQ(got.gender, 2);
    }

    // Each side may have a user of its own.
    UserInfo paired = user;
    paired.uid = "2002";
    paired.name = "Paired";
    LoginCache::ins()->setUserInfo(paired, false);
    EXPECT_EQ(LoginCache::ins()->userInfo(true).uid, "1001");
    EXPECT_EQ(LoginCache::ins()->userInfo(false).uid, "2002");
    EXPECT_EQ(LoginCache::ins()->userInfo(false).name, "Paired");
    UserInfo local = user;
    local.uid = "3003";
    LoginCache::ins()->setUserInfo(local, true);
    EXPECT_EQ(LoginCache::ins()->userInfo(true).uid, "3003");
    EXPECT_EQ(LoginCache::ins()->userInfo(false).uid, "2002");
}

TEST(Services, HttpEnvironmentKeepsTheLastValue) {
    EXPECT_EQ(MIRO::HttpGet(MIRO::Environment), QString());
    MIRO::HttpSet(MIRO::Environment, "2");
    MIRO::HttpSet(MIRO::HttpSetting(0), "1");
    EXPECT_EQ(MIRO::HttpGet(MIRO::Environment), "1");
}

TEST(Services, StartUpRequestsAreRecorded) {
    EXPECT_FALSE(AppkitMgr::GetInstance()->isRequested());
    AppkitMgr::GetInstance()->RequestAppKit();
    EXPECT_TRUE(AppkitMgr::GetInstance()->isRequested());
    ResourceCache::GetInstance()->CacheEmoji();
    EXPECT_TRUE(ResourceCache::GetInstance()->isEmojiCached());
    EXPECT_FALSE(ResourceCache::GetInstance()->isGiftCached());
    ResourceCache::GetInstance()->CacheGift();
    EXPECT_TRUE(ResourceCache::GetInstance()->isGiftCached());
}

TEST(Services, PrivateStorageKeepsOneStoreAndRemovesRows) {
    PrivateStorage* storage = PrivateStorage::GetInstance();
    KeyValueStore* store = storage->store();
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(QFileInfo::exists(PrivateStorage::databasePath()));

    // A table of this process alone: other test processes share the file.
    const QString table = QString("Session%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(store->save(table, "{id-1}", "1"));
    ASSERT_TRUE(store->save(table, "{id-2}", "0"));
    EXPECT_TRUE(storage->Remove(table, "{id-1}"));
    QString value;
    EXPECT_FALSE(store->load(table, "{id-1}", value));
    EXPECT_TRUE(store->load(table, "{id-2}", value));
    EXPECT_EQ(value, "0");
    EXPECT_TRUE(store->drop(table));
}

// The private storage is one per process: a case that opens it on files of its
// own leaves it, at its end, on the user's store again, as a process starts.
struct BackToTheUsersStore {
    ~BackToTheUsersStore() { PrivateStorage::GetInstance()->open(PrivateStorage::databasePath()); }
};

TEST(Services, PrivateStorageHoldsTheUsersOpenedStore) {
    QTemporaryDir dir;
    BackToTheUsersStore back;
    ASSERT_TRUE(dir.isValid());
    PrivateStorage* storage = PrivateStorage::GetInstance();
    ASSERT_TRUE(storage->open(dir.filePath("first.db")));
    KeyValueStore* store = storage->store();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->save("Session42", "{id}", 1));
    ASSERT_TRUE(store->save("Session42", "{other}", 0));

    EXPECT_TRUE(storage->Remove("Session42", "{id}"));
    QString value;
    EXPECT_FALSE(store->load("Session42", "{id}", value));
    EXPECT_TRUE(store->load("Session42", "{other}", value));

    // Another file replaces the store; the first keeps its tables.
    ASSERT_TRUE(storage->open(dir.filePath("second.db")));
    EXPECT_FALSE(storage->store()->load("Session42", "{other}", value));
    ASSERT_TRUE(storage->open(dir.filePath("first.db")));
    EXPECT_TRUE(storage->store()->load("Session42", "{other}", value));

    storage->close();
    EXPECT_EQ(storage->store(), nullptr);
    EXPECT_FALSE(storage->Remove("Session42", "{other}"));
    EXPECT_FALSE(storage->open(dir.filePath("missing/folder/x.db")));
    EXPECT_EQ(storage->store(), nullptr);
}

// A user's private storage file in a folder of its own, written once and then
// damaged as a test needs; the storage is on the user's store again at the end.
class DamagedStorage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(storage->open(path));
        ASSERT_TRUE(storage->store()->save("Sessionbob", "{a}", 1));
        ASSERT_TRUE(storage->store()->save("Sessionbob", "{b}", 0));
    }

    // The rows saved at set-up, read back from the store that replaced the file.
    static void expectSetUpRows(KeyValueStore* store) {
        int read = -1;
        EXPECT_TRUE(store->load("Sessionbob", "{a}", read));
        EXPECT_EQ(read, 1);
        EXPECT_TRUE(store->load("Sessionbob", "{b}", read));
        EXPECT_EQ(read, 0);
    }

    // The rows of a damaged file reach the new one off the GUI thread.
    void waitForSalvage() const {
        ASSERT_TRUE(QTest::qWaitFor([this] { return !storage->salvaging(); }, 60000));
    }

    // The files beside the store that a damaged file was moved to.
    QStringList movedAside() const {
        return QDir(dir.path()).entryList({"private_storage.db.corrupt-*"}, QDir::Files);
    }

    QTemporaryDir dir;
    const QString path = dir.filePath("private_storage.db");
    PrivateStorage* storage = PrivateStorage::GetInstance();
    // Before the folder goes.
    BackToTheUsersStore back;
};

TEST_F(DamagedStorage, AnUnreadableFileIsLoggedMovedAsideAndReplaced) {
    storage->close();
    // The header and everything after it overwritten.
    const QByteArray garbage(16384, '\xa5');
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(garbage);
    }
    {
        LogCapture log;
        ASSERT_TRUE(storage->open(path));
        const QStringList aside = movedAside();
        ASSERT_EQ(aside.size(), 1);
        bool said = false;
        for (const QString& line : log.lines()) {
            said = said || (line.contains(path) && line.contains(aside[0]));
        }
        EXPECT_TRUE(said) << log.lines().join('\n').toStdString();
        QFile kept(dir.filePath(aside[0]));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), garbage);
    }
    waitForSalvage();

    // Read marks are kept again, and still there on the next run.
    ASSERT_NE(storage->store(), nullptr);
    ASSERT_TRUE(storage->store()->save("Sessionbob", "{c}", 1));
    storage->close();
    ASSERT_TRUE(storage->open(path));
    int read = 0;
    EXPECT_TRUE(storage->store()->load("Sessionbob", "{c}", read));
    EXPECT_EQ(read, 1);
    EXPECT_EQ(movedAside().size(), 1);
}

TEST_F(DamagedStorage, RowsStillReadableAreKept) {
    // A large table after the small one fills the end of the file.
    const QString filler(2000, QLatin1Char('x'));
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(storage->store()->save("Sessioncarol", QString::number(i), filler));
    }
    storage->close();
    // The second half of the file turned to garbage, as a failing disk leaves it.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 half = file.size() / 2;
        ASSERT_TRUE(file.seek(half));
        file.write(QByteArray(int(file.size() - half), '\xa5'));
    }

    ASSERT_TRUE(storage->open(path));
    EXPECT_EQ(movedAside().size(), 1);
    KeyValueStore* store = storage->store();
    ASSERT_NE(store, nullptr);
    waitForSalvage();
    EXPECT_TRUE(store->intact());
    expectSetUpRows(store);
    // Of the damaged table, the rows before the damage.
    QString value;
    EXPECT_TRUE(store->load("Sessioncarol", "0", value));
    EXPECT_EQ(value, filler);
    EXPECT_FALSE(store->load("Sessioncarol", "39", value));
}

// A store file that holds something that runs on a read or a write, and the
// table the window would use next. What writes is bounded here, so that a
// store that still runs it fails the test instead of filling the disk; in a
// hostile file it need not be.
struct HostileFile {
    const char* name;
    QStringList statements;
    QString table;
};

void PrintTo(const HostileFile& file, std::ostream* os) {
    *os << file.name;
}

class HostileStorage : public DamagedStorage, public ::testing::WithParamInterface<HostileFile> {};

// Such a file goes the way of a damaged one: aside, and replaced by one that
// holds the rows of the store's own tables. The store never runs what it held.
TEST_P(HostileStorage, IsMovedAsideAndReplacedByTheStoresOwnRows) {
    storage->close();
    runInFile(path, GetParam().statements);
    {
        LogCapture log;
        ASSERT_TRUE(storage->open(path));
        ASSERT_EQ(movedAside().size(), 1);
        bool said = false;
        for (const QString& line : log.lines()) {
            said = said || (line.contains(path) && line.contains(movedAside()[0]));
        }
        EXPECT_TRUE(said) << log.lines().join('\n').toStdString();
    }
    KeyValueStore* store = storage->store();
    ASSERT_NE(store, nullptr);
    waitForSalvage();
    EXPECT_TRUE(store->intact());
    expectSetUpRows(store);

    // Every operation the window makes ends, and writes no more than its row.
    for (const QString& table : {QString("Sessionbob"), GetParam().table}) {
        SCOPED_TRACE(table.toStdString());
        QString value;
        EXPECT_FALSE(store->load(table, "{new}", value));
        std::vector<std::pair<QString, QString>> rows;
        store->loadAll(table, rows);
        EXPECT_TRUE(store->save(table, "{new}", 1));
        EXPECT_TRUE(store->save(table, "{new}", 0));
        int read = -1;
        EXPECT_TRUE(store->load(table, "{new}", read));
        EXPECT_EQ(read, 0);
        EXPECT_TRUE(store->remove(table, "{new}"));
    }
    EXPECT_LT(QFileInfo(path).size(), 1 << 20);
}

const QString kRecursion =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n%1) SELECT i FROM n";

INSTANTIATE_TEST_SUITE_P(
    Services, HostileStorage,
    ::testing::Values(
        // Every read of it counts without end.
        HostileFile{"RecursiveView",
                    {"CREATE VIEW Sessionloop AS SELECT i AS key, i AS value FROM (" +
                     kRecursion.arg("") + ")"},
                    "Sessionloop"},
        HostileFile{"TriggerThatWritesOnInsert",
                    {"CREATE TABLE sink(pad)",
                     "CREATE TRIGGER grow AFTER INSERT ON Sessionbob BEGIN INSERT INTO sink "
                     "SELECT zeroblob(1000000) FROM (" +
                         kRecursion.arg(" LIMIT 16") + "); END"},
                    "Sessionbob"},
        HostileFile{"TriggerThatWritesOnDelete",
                    {"CREATE TABLE sink(pad)",
                     "CREATE TRIGGER grow BEFORE DELETE ON Sessionbob BEGIN INSERT INTO sink "
                     "SELECT zeroblob(1000000) FROM (" +
                         kRecursion.arg(" LIMIT 16") + "); END"},
                    "Sessionbob"},
        // What it reads is up to its module.
        HostileFile{"VirtualTable",
                    {"CREATE VIRTUAL TABLE Sessionfts USING fts5(key, value)"},
                    "Sessionfts"}),
    [](const ::testing::TestParamInfo<HostileFile>& info) { return std::string(info.param.name); });

// What SQLite or another program adds to a store file that runs nothing of
// its own: the file is the user's store as it is.
struct ExtraFile {
    const char* name;
    QStringList statements;
    // What the file holds afterwards beside the store's tables, as "type name".
    QStringList extras;
};

void PrintTo(const ExtraFile& file, std::ostream* os) {
    *os << file.name;
}

// The file's schema, read through a connection of its own, the store's own
// table left out.
QStringList schemaOf(const QString& path) {
    const QString name = QUuid::createUuid().toString();
    QStringList objects;
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", name);
        other.setDatabaseName(path);
        EXPECT_TRUE(other.open());
        QSqlQuery query(other);
        EXPECT_TRUE(
            query.exec("SELECT type, name FROM sqlite_master WHERE "
                       "name NOT IN ('Sessionbob', 'sqlite_autoindex_Sessionbob_1')"));
        while (query.next()) {
            objects << query.value(0).toString() + ' ' + query.value(1).toString();
        }
    }
    QSqlDatabase::removeDatabase(name);
    objects.sort();
    return objects;
}

class ExtraStorage : public DamagedStorage, public ::testing::WithParamInterface<ExtraFile> {};

TEST_P(ExtraStorage, IsOpenedAsItIsWithItsRowsAndExtras) {
    storage->close();
    runInFile(path, GetParam().statements);
    ASSERT_TRUE(storage->open(path));
    EXPECT_TRUE(movedAside().isEmpty());
    EXPECT_FALSE(storage->salvaging());
    KeyValueStore* store = storage->store();
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(store->intact());
    expectSetUpRows(store);
    ASSERT_TRUE(store->save("Sessionbob", "{c}", 1));
    EXPECT_TRUE(store->remove("Sessionbob", "{a}"));
    EXPECT_EQ(schemaOf(path), GetParam().extras);
    // Still the user's store, as it is, at the next start.
    storage->close();
    ASSERT_TRUE(storage->open(path));
    EXPECT_TRUE(movedAside().isEmpty());
    int read = -1;
    EXPECT_TRUE(storage->store()->load("Sessionbob", "{c}", read));
    EXPECT_EQ(read, 1);
    EXPECT_EQ(schemaOf(path), GetParam().extras);
}

INSTANTIATE_TEST_SUITE_P(
    Services, ExtraStorage,
    ::testing::Values(
        ExtraFile{"Analysed",
                  {"CREATE INDEX byValue ON Sessionbob(value)", "ANALYZE"},
                  {"index byValue", "table sqlite_stat1"}},
        ExtraFile{"WithATableOfItsOwn",
                  {"CREATE TABLE notes(id INTEGER PRIMARY KEY AUTOINCREMENT, text)",
                   "INSERT INTO notes(text) VALUES ('kept')"},
                  {"table notes", "table sqlite_sequence"}},
        ExtraFile{"WithAnIndex", {"CREATE INDEX byValue ON Sessionbob(value)"}, {"index byValue"}},
        // A megabyte of index for every row written: bounded by the row.
        ExtraFile{"WithAnIndexOnAnExpression",
                  {"CREATE INDEX fat ON Sessionbob(value, zeroblob(1000))"},
                  {"index fat"}},
        ExtraFile{"WithASessionTableLaidOutOtherwise",
                  {"CREATE TABLE Sessionfat(key TEXT PRIMARY KEY, value TEXT, "
                   "pad AS (zeroblob(1000)) STORED)",
                   "INSERT INTO Sessionfat(key, value) VALUES ('{x}', '1')"},
                  {"index sqlite_autoindex_Sessionfat_1", "table Sessionfat"}}),
    [](const ::testing::TestParamInfo<ExtraFile>& info) { return std::string(info.param.name); });

// A large store does not hold the window whatever it holds: 2 million rows
// and an index of its own open as they are, the check of the whole file is
// cut short, and a damaged one is copied off the GUI thread while the window
// saves and reads. The time bound is generous, for a machine busy with other
// tests: the copy on the GUI thread took 17.8 s.
TEST_F(DamagedStorage, ALargeStoreNeverHoldsTheWindow) {
    const qint64 bound = 1000;
    storage->close();
    runInFile(path,
              {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n LIMIT 2000000) "
               "INSERT INTO Sessionbob SELECT '{' || i || '-' || hex(randomblob(8)) || '}', '1' "
               "FROM n",
               "CREATE INDEX byValue ON Sessionbob(value)"});
    QElapsedTimer clock;
    {
        LogCapture log;
        clock.start();
        ASSERT_TRUE(storage->open(path));
        EXPECT_LE(clock.elapsed(), bound);
        EXPECT_TRUE(log.hasLineStartingWith(path + " is not checked"))
            << log.lines().join('\n').toStdString();
    }
    EXPECT_TRUE(movedAside().isEmpty());
    EXPECT_FALSE(storage->salvaging());
    expectSetUpRows(storage->store());

    // Now with a trigger: moved aside, replaced at once, copied behind.
    storage->close();
    runInFile(path, {"CREATE TRIGGER noop AFTER INSERT ON Sessionbob BEGIN SELECT 1; END"});
    clock.restart();
    ASSERT_TRUE(storage->open(path));
    EXPECT_LE(clock.elapsed(), bound);
    EXPECT_EQ(movedAside().size(), 1);
    KeyValueStore* store = storage->store();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(storage->salvaging());
    // The window's own saves go on, and win over the copied rows.
    for (int i = 0; i < 10 && storage->salvaging(); ++i) {
        ASSERT_TRUE(store->save("Sessionbob", "{a}", 7));
        int read = -1;
        EXPECT_TRUE(store->load("Sessionbob", "{a}", read));
        EXPECT_EQ(read, 7);
    }
    // Closing cuts the copy short at once.
    clock.restart();
    storage->close();
    EXPECT_LE(clock.elapsed(), bound);
    EXPECT_FALSE(storage->salvaging());
}

}  // namespace
