/*
 * Tests KeyValueStore against real SQLite files in a fresh temporary directory. The fixture opens
 * one store per test under a unique Qt connection name and captures critical messages through
 * CriticalLog, so each test can assert exactly which failures were logged. The file is checked
 * independently through a second Qt connection or the runInFile helper. Parameterized cases add
 * views and triggers after opening to show that the store refuses them. Tests without the fixture
 * cover an unopened store, failed openings, and whether the guard is hooked in depending on which
 * SQLite library the driver uses.
 */
#include <gtest/gtest.h>

#include "KeyValueStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariant>

#include <dlfcn.h>
#include <sqlite3.h>

#include <functional>

#include "RunInFile.h"

namespace {

// The store's own messages go to the critical log; Qt's warnings do not count.
class CriticalLog {
public:
    // The handler reaches the log through the one static pointer, so the log built most recently
    // is the one that captures; the previous handler is kept so the destructor can put it back.
    CriticalLog() {
        instance = this;
        previous = qInstallMessageHandler(&CriticalLog::handle);
    }
    ~CriticalLog() {
        qInstallMessageHandler(previous);
        instance = nullptr;
    }
    // Returns and clears, so each assertion sees only the messages logged since the last take.
    QStringList take() {
        QStringList lines = captured;
        captured.clear();
        return lines;
    }

private:
    // Messages of other types are dropped here rather than passed on to the previous handler, so
    // Qt's warnings neither count nor print during a test.
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (instance && type == QtCriticalMsg) {
            instance->captured << message;
        }
    }
    static inline CriticalLog* instance = nullptr;
    QtMessageHandler previous = nullptr;
    QStringList captured;
};

// Qt connection names are process-wide; a fresh name per connection keeps stores and side
// connections from sharing or displacing one another's Qt connection.
QString uniqueName() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

using Rows = std::vector<std::pair<QString, QString>>;

class KeyValueStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("user.db");
        connection = uniqueName();
        ASSERT_TRUE(store.open(path, connection));
    }

    // A second, independent look at the file, the way another program would.
    QStringList tablesInFile() {
        // The inner scope destroys `other` before removeDatabase, which Qt expects: removing a
        // connection while a QSqlDatabase handle to it is still alive only warns. Sorting makes
        // the list comparable with fixed expectations.
        const QString name = uniqueName();
        QStringList tables;
        {
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", name);
            other.setDatabaseName(path);
            EXPECT_TRUE(other.open());
            tables = other.tables();
            tables.sort();
        }
        QSqlDatabase::removeDatabase(name);
        return tables;
    }
    void runInFile(const QStringList& statements) { ::runInFile(path, statements); }

    // Members are destroyed in reverse order, so the store closes its file before the directory is
    // deleted, and the log goes first, so messages from the store's destruction are not captured.
    QTemporaryDir dir;
    QString path;
    QString connection;
    KeyValueStore store;
    CriticalLog log;
};

// save() runs the create statement before it inserts, so the table does not have to exist
// beforehand.
TEST_F(KeyValueStoreTest, SavingIntoAMissingTableCreatesItAndWritesTheRow) {
    EXPECT_TRUE(store.save("Session1", "msg-1", "1"));
    EXPECT_EQ(tablesInFile(), QStringList{"Session1"});
    QString value;
    EXPECT_TRUE(store.load("Session1", "msg-1", value));
    EXPECT_EQ(value, "1");
    EXPECT_TRUE(log.take().isEmpty());
}

// A missing table fails at prepare with "no such table", which is not logged; a missing key makes
// next() false without an error. The out values are assigned only on success, and loadAll appends
// nothing when its select fails.
TEST_F(KeyValueStoreTest, ReadingAMissingTableOrKeyFailsAndKeepsTheOutValues) {
    QString text = "keep";
    int number = 7;
    qint64 wide = 8;
    Rows rows{{"a", "b"}};
    EXPECT_FALSE(store.load("Nowhere", "k", text));
    EXPECT_FALSE(store.load("Nowhere", "k", number));
    EXPECT_FALSE(store.load("Nowhere", "k", wide));
    EXPECT_FALSE(store.loadAll("Nowhere", rows));
    EXPECT_FALSE(store.remove("Nowhere", "k"));
    EXPECT_FALSE(store.drop("Nowhere"));
    ASSERT_TRUE(store.save("Somewhere", "other", "x"));
    EXPECT_FALSE(store.load("Somewhere", "k", text));
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(number, 7);
    EXPECT_EQ(wide, 8);
    EXPECT_EQ(rows, (Rows{{"a", "b"}}));
    EXPECT_TRUE(log.take().isEmpty());
}

// INSERT OR REPLACE on the primary key replaces the row, so two saves under "m" leave a single row
// holding "0".
TEST_F(KeyValueStoreTest, ASecondSaveUnderOneKeyLeavesOneRowWithTheLastValue) {
    ASSERT_TRUE(store.save("Session2", "m", "1"));
    ASSERT_TRUE(store.save("Session2", "m", "0"));
    Rows rows;
    ASSERT_TRUE(store.loadAll("Session2", rows));
    EXPECT_EQ(rows, (Rows{{"m", "0"}}));

    // A null key is the empty key, not an SQL NULL that never matches and
    // piles up a new row on every save.
    ASSERT_TRUE(store.save("Session2", QString(), "a"));
    ASSERT_TRUE(store.save("Session2", QString(), "b"));
    rows.clear();
    ASSERT_TRUE(store.loadAll("Session2", rows));
    // One row under "m" and one under the empty key: the second empty-key save replaced the first.
    EXPECT_EQ(rows.size(), 2u);
    QString value;
    EXPECT_TRUE(store.load("Session2", "", value));
    EXPECT_EQ(value, "b");
}

TEST_F(KeyValueStoreTest, IntegerLoadsNeedANonEmptyTextAndReadNonNumbersAsZero) {
    struct Case {
        QString stored;
        bool loads;
        qint64 expected;
    };
    // Traced: "" and a null QString are both stored as "", which the integer forms refuse; "abc"
    // is non-empty, so it loads, and toInt/toLongLong turn it into 0.
    const Case cases[] = {
        {"", false, 0},   {QString(), false, 0}, {"abc", true, 0},
        {"42", true, 42}, {"-17", true, -17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        ASSERT_TRUE(store.save("Numbers", "k", c.stored));
        QString text = "unset";
        EXPECT_TRUE(store.load("Numbers", "k", text));
        // text() stores a null QString as empty text, so it comes back empty and non-null.
        EXPECT_EQ(text, c.stored.isNull() ? "" : c.stored);
        EXPECT_FALSE(text.isNull());
        int number = 99;
        qint64 wide = 99;
        EXPECT_EQ(store.load("Numbers", "k", number), c.loads);
        EXPECT_EQ(store.load("Numbers", "k", wide), c.loads);
        EXPECT_EQ(number, c.loads ? c.expected : 99);
        EXPECT_EQ(wide, c.loads ? c.expected : 99);
    }
}

// QString::number writes the exact decimal digits and toLongLong reads them back, so a large
// qint64 makes the round trip without loss.
TEST_F(KeyValueStoreTest, IntegersAreStoredAsDecimalText) {
    const qint64 big = Q_INT64_C(9007199254740993);
    ASSERT_TRUE(store.save("Numbers", "int", -5));
    ASSERT_TRUE(store.save("Numbers", "wide", big));
    Rows rows;
    ASSERT_TRUE(store.loadAll("Numbers", rows));
    EXPECT_EQ(rows, (Rows{{"int", "-5"}, {"wide", "9007199254740993"}}));
    qint64 wide = 0;
    EXPECT_TRUE(store.load("Numbers", "wide", wide));
    EXPECT_EQ(wide, big);
}

// An empty table differs from a missing one: the select succeeds, so loadAll returns true with
// nothing appended.
TEST_F(KeyValueStoreTest, LoadAllAppendsToWhatTheVectorHolds) {
    ASSERT_TRUE(store.save("T", "a", "1"));
    ASSERT_TRUE(store.save("T", "b", "2"));
    Rows rows{{"old", "row"}};
    ASSERT_TRUE(store.loadAll("T", rows));
    EXPECT_EQ(rows, (Rows{{"old", "row"}, {"a", "1"}, {"b", "2"}}));
    Rows empty;
    ASSERT_TRUE(store.createTable("Empty"));
    EXPECT_TRUE(store.loadAll("Empty", empty));
    EXPECT_TRUE(empty.empty());
}

// How a damaged file's rows reach its replacement: read one at a time, and
// saved only where the new file holds no row under the key yet.
TEST_F(KeyValueStoreTest, ScanAndSaveAbsentKeepWhatIsThere) {
    // INSERT OR IGNORE keeps "a" at "new"; the null key is saved as the empty key.
    ASSERT_TRUE(store.save("T", "a", "new"));
    ASSERT_TRUE(store.saveAbsent("T", {{"a", "old"}, {"b", "old"}, {QString(), "empty key"}}));
    // saveAbsent creates a table that is missing before it inserts into it.
    ASSERT_TRUE(store.saveAbsent("Fresh", {{"x", "1"}}));
    Rows rows;
    ASSERT_TRUE(store.loadAll("T", rows));
    EXPECT_EQ(rows, (Rows{{"a", "new"}, {"b", "old"}, {"", "empty key"}}));
    rows.clear();
    // The callback returns false once it holds two rows; scan then stops and still reports
    // success.
    EXPECT_TRUE(store.scan("T", [&](const QString& key, const QString& value) {
        rows.emplace_back(key, value);
        return rows.size() < 2;
    }));
    EXPECT_EQ(rows, (Rows{{"a", "new"}, {"b", "old"}}));
    // A missing table makes scan fail, silently, since missingTable() screens the error.
    EXPECT_FALSE(store.scan("Nowhere", [](const QString&, const QString&) { return true; }));
    QString value;
    EXPECT_TRUE(store.load("Fresh", "x", value));
    EXPECT_TRUE(log.take().isEmpty());
}

TEST_F(KeyValueStoreTest, RemoveDeletesOneKeyAndDropDeletesTheTable) {
    ASSERT_TRUE(store.save("T", "a", "1"));
    ASSERT_TRUE(store.save("T", "b", "2"));
    EXPECT_TRUE(store.remove("T", "a"));
    Rows rows;
    ASSERT_TRUE(store.loadAll("T", rows));
    EXPECT_EQ(rows, (Rows{{"b", "2"}}));
    EXPECT_TRUE(store.drop("T"));
    EXPECT_TRUE(tablesInFile().isEmpty());
    // The second drop meets a missing table: it fails, and nothing is logged.
    EXPECT_FALSE(store.drop("T"));
}

TEST_F(KeyValueStoreTest, TablesOfEarlierFilesAreTheSameTables) {
    // Written the way the tables have always been named: unquoted.
    runInFile({"CREATE TABLE IF NOT EXISTS Session12345(key TEXT PRIMARY KEY, value TEXT)",
               "INSERT INTO Session12345 (key,value) values ('m1','1')"});
    QString value;
    // The plain name and its quoted form name the same table, so rows written before quoting are
    // found.
    EXPECT_TRUE(store.load("Session12345", "m1", value));
    EXPECT_EQ(value, "1");
    ASSERT_TRUE(store.save("Session12345", "m2", "0"));
    EXPECT_EQ(tablesInFile(), QStringList{"Session12345"});
    // Still the store's own table, not something to move aside.
    EXPECT_TRUE(store.intact());
    // ownTable() accepts the unquoted create statement for a plain name, so the table is counted
    // as the store's own.
    QStringList names;
    EXPECT_TRUE(store.tables(names));
    EXPECT_EQ(names, QStringList{"Session12345"});
}

TEST_F(KeyValueStoreTest, SessionIdsCannotChangeTheStatements) {
    runInFile({"CREATE TABLE victim(key TEXT PRIMARY KEY, value TEXT)",
               "INSERT INTO victim (key,value) values ('keep','me')"});
    // Each id is wrapped in double quotes with inner quotes doubled, so none of them can end the
    // identifier or add a statement; "victim" is the only table left at the end.
    const QString ids[] = {
        "a\"b",
        "x y",
        "1;DROP TABLE victim",
        "\";DROP TABLE victim;--",
        "1 WHERE 1=1",
        "'",
        "]",
        "select",
        " (key,value) values ('x','y');DELETE FROM victim;--",
    };
    for (const QString& id : ids) {
        SCOPED_TRACE(id.toStdString());
        const QString table = "Session" + id;
        ASSERT_TRUE(store.save(table, "k", "v"));
        QString value;
        EXPECT_TRUE(store.load(table, "k", value));
        EXPECT_EQ(value, "v");
        Rows rows;
        EXPECT_TRUE(store.loadAll(table, rows));
        EXPECT_EQ(rows, (Rows{{"k", "v"}}));
        EXPECT_TRUE(tablesInFile().contains(table));
        // Oddly named tables are ordinary tables, so they raise no hazard and the integrity check
        // passes.
        EXPECT_TRUE(store.intact());
        EXPECT_TRUE(store.remove(table, "k"));
        EXPECT_FALSE(store.load(table, "k", value));
        EXPECT_TRUE(store.drop(table));
        EXPECT_FALSE(tablesInFile().contains(table));
    }
    EXPECT_EQ(tablesInFile(), QStringList{"victim"});
    QString value;
    EXPECT_TRUE(store.load("victim", "keep", value));
    EXPECT_EQ(value, "me");
}

TEST_F(KeyValueStoreTest, DataOutlivesTheStore) {
    ASSERT_TRUE(store.save("T", "k", "v"));
    store.close();
    // A second store on a new connection name reads what the first one wrote.
    KeyValueStore again(path, uniqueName());
    QString value;
    EXPECT_TRUE(again.load("T", "k", value));
    EXPECT_EQ(value, "v");
}

// close() leaves `opened` set, so the calls pass the opened check and fail on the closed
// connection; reportFailure stays quiet because db.isOpen() is false.
TEST_F(KeyValueStoreTest, AfterCloseOperationsFailWithoutMessages) {
    ASSERT_TRUE(store.save("T", "k", "v"));
    store.close();
    QString value;
    EXPECT_FALSE(store.save("T", "k", "w"));
    EXPECT_FALSE(store.load("T", "k", value));
    EXPECT_FALSE(store.remove("T", "k"));
    EXPECT_FALSE(store.drop("T"));
    EXPECT_TRUE(log.take().isEmpty());
}

TEST_F(KeyValueStoreTest, FailedSavesAndLoadsAreLoggedOncePerTable) {
    ASSERT_TRUE(store.save("Session1", "k", "v"));
    ASSERT_TRUE(store.save("Session2", "k", "v"));
    // The connection now refuses every write.
    {
        QSqlQuery query(QSqlDatabase::database(connection));
        ASSERT_TRUE(query.exec("PRAGMA query_only=1"));
    }
    EXPECT_FALSE(store.save("Session1", "k", "w"));
    EXPECT_FALSE(store.save("Session1", "other", "w"));
    // The int form goes through the text save, so it fails under the same table and adds no line.
    EXPECT_FALSE(store.save("Session1", "k", 1));
    QStringList lines = log.take();
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("save failed. table Session1 of " + path))
        << lines[0].toStdString();
    // `reported` is keyed by table, so Session2 gets its own single line.
    EXPECT_FALSE(store.save("Session2", "k", "w"));
    EXPECT_EQ(log.take().size(), 1);
    // Reads still work, and were never failures.
    QString value;
    // query_only refuses writes only, so selects still run.
    EXPECT_TRUE(store.load("Session1", "k", value));
    EXPECT_EQ(value, "v");
    EXPECT_TRUE(log.take().isEmpty());
}

TEST_F(KeyValueStoreTest, AFileOverwrittenWithGarbageIsNotIntactAndItsLoadsAreLogged) {
    ASSERT_TRUE(store.save("Session1", "k", "v"));
    EXPECT_TRUE(store.intact());
    QStringList names;
    ASSERT_TRUE(store.tables(names));
    EXPECT_EQ(names, QStringList{"Session1"});
    store.close();
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 8192 bytes of a single repeated value leave no valid SQLite header, so the file is no
        // longer a database.
        file.write(QByteArray(8192, '\x5a'));
    }
    KeyValueStore damaged(path, uniqueName());
    // readSchema fails with an error that is not busy, so intact() returns false.
    EXPECT_FALSE(damaged.intact());
    names.clear();
    EXPECT_FALSE(damaged.tables(names));
    QString value;
    EXPECT_FALSE(damaged.load("Session1", "k", value));
    EXPECT_FALSE(damaged.load("Session1", "k", value));
    // The save fails too, but Session1 is already in `reported` from the first load, so the log
    // holds one line in all, and it is the load's.
    EXPECT_FALSE(damaged.save("Session1", "k", "w"));
    const QStringList lines = log.take();
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("load failed. table Session1 of " + path))
        << lines[0].toStdString();
}

// What another program adds to the file while the store has it open: no
// check made at opening can see it. No statement of the store runs it; each
// fails at once instead, and writes nothing. What writes is bounded here, so
// that a store that still runs it fails the test instead of filling the disk.
struct AddedLater {
    const char* name;
    QStringList statements;
    // The name that the store's calls use in the test.
    QString table;
};

// Lets gtest print a parameter by its name instead of by its bytes.
void PrintTo(const AddedLater& added, std::ostream* os) {
    *os << added.name;
}

class KeyValueStoreAddedLater : public KeyValueStoreTest,
                                public ::testing::WithParamInterface<AddedLater> {};

TEST_P(KeyValueStoreAddedLater, NoStatementOfTheStoreRunsAViewOrATrigger) {
    ASSERT_TRUE(store.save("Session1", "k", "v"));
    runInFile(GetParam().statements);
    const QString& table = GetParam().table;
    QString value = "keep";
    EXPECT_FALSE(store.load(table, "absent", value));
    EXPECT_EQ(value, "keep");
    Rows rows;
    // The result is not checked: a view is refused at prepare and yields no rows, while the
    // trigger case selects Session1's single row, since a select fires no trigger.
    store.loadAll(table, rows);
    EXPECT_LE(rows.size(), 1u);
    EXPECT_FALSE(store.save(table, "k", "w"));
    EXPECT_FALSE(store.remove(table, "k"));
    // Each firing of a trigger would insert 16 blobs of 1,000,000 bytes, so a store that ran even
    // one would push the file far past 1 MiB.
    EXPECT_LT(QFileInfo(path).size(), 1 << 20);
    // The statements were refused, and that is said.
    EXPECT_FALSE(log.take().isEmpty());
}

// The recursive CTE has no LIMIT, so reading it would never end.
const QString kEndless =
    "SELECT i AS key, i AS value FROM "
    "(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n) SELECT i FROM n)";
// LIMIT 16 bounds each firing to 16 rows, about 16 MB, which is enough to show that a trigger ran
// without filling the disk.
const QString kWrites =
    " BEGIN INSERT INTO sink SELECT zeroblob(1000000) FROM "
    "(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n LIMIT 16) SELECT i FROM n); "
    "END";

// The last argument names each instance after its parameter, for example
// KeyValueStoreAddedLater.NoStatementOfTheStoreRunsAViewOrATrigger/RecursiveView.
INSTANTIATE_TEST_SUITE_P(
    KeyValueStore, KeyValueStoreAddedLater,
    ::testing::Values(
        AddedLater{"RecursiveView", {"CREATE VIEW Sessionloop AS " + kEndless}, "Sessionloop"},
        AddedLater{"ViewOverARecursiveView",
                   {"CREATE VIEW endless AS " + kEndless,
                    "CREATE VIEW Sessionloop AS SELECT * FROM endless"},
                   "Sessionloop"},
        AddedLater{
            "TriggersThatWrite",
            {"CREATE TABLE sink(pad)", "CREATE TRIGGER onInsert AFTER INSERT ON Session1" + kWrites,
             "CREATE TRIGGER onUpdate AFTER UPDATE ON Session1" + kWrites,
             "CREATE TRIGGER onDelete BEFORE DELETE ON Session1" + kWrites},
            "Session1"}),
    [](const ::testing::TestParamInfo<AddedLater>& info) { return std::string(info.param.name); });

// This store is never opened, so each call stops at the opened check with its fixed message,
// matched exactly after each call.
TEST(KeyValueStoreUnopened, EveryOperationRefusesWithItsMessage) {
    CriticalLog log;
    KeyValueStore store;
    QString text = "keep";
    int number = 1;
    qint64 wide = 2;
    Rows rows;
    struct Case {
        std::function<bool()> call;
        const char* message;
    };
    const Case cases[] = {
        {[&] { return store.save("T", "k", QString("v")); }, "save failed. db open failed."},
        {[&] { return store.save("T", "k", 1); }, "save failed. db open failed."},
        {[&] { return store.save("T", "k", qint64(1)); }, "save failed. db open failed."},
        {[&] { return store.load("T", "k", text); }, "load faild. db open failed."},
        {[&] { return store.load("T", "k", number); }, "load faild. db open failed."},
        {[&] { return store.load("T", "k", wide); }, "load faild. db open failed."},
        {[&] { return store.loadAll("T", rows); }, "load faild. db open failed."},
        {[&] { return store.remove("T", "k"); }, "remove failed. db open failed."},
        {[&] { return store.drop("T"); }, "remove failed. db open failed."},
    };
    // Each case takes the log before the next one runs, so every call must produce exactly its own
    // single message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(log.take(), QStringList{c.message});
    }
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(number, 1);
    EXPECT_EQ(wide, 2);
    // No check here, and no message: it simply fails on the invalid connection.
    EXPECT_FALSE(store.createTable("T"));
    EXPECT_TRUE(log.take().isEmpty());
}

TEST(KeyValueStoreOpening, AFailedOpenSaysSoAndLeavesTheStoreUnusable) {
    CriticalLog log;
    QTemporaryDir dir;
    const QString bad = dir.filePath("no/such/folder/user.db");

    KeyValueStore store;
    EXPECT_FALSE(store.open(bad, uniqueName()));
    EXPECT_EQ(log.take(), QStringList{bad + " open failed."});
    EXPECT_FALSE(store.save("T", "k", "v"));
    EXPECT_EQ(log.take(), QStringList{"save failed. db open failed."});

    // Re-opening on a bad file is a failure even after a good opening, and the
    // store no longer claims to be open.
    ASSERT_TRUE(store.open(dir.filePath("good.db"), uniqueName()));
    // openDatabase resets `opened` from the result of the new open, so a failure clears the
    // earlier success.
    EXPECT_FALSE(store.open(bad, uniqueName()));
    EXPECT_EQ(log.take(), QStringList{bad + " open failed."});
    EXPECT_FALSE(store.save("T", "k", "v"));
    EXPECT_EQ(log.take(), QStringList{"save failed. db open failed."});

    // The constructor opens through open(), so it logs the failure.
    KeyValueStore opening(bad, uniqueName());
    EXPECT_EQ(log.take(), QStringList{bad + " open failed."});
    KeyValueStore quiet;
    // openDatabase is the quiet form: it logs nothing on failure.
    EXPECT_FALSE(quiet.openDatabase(bad, uniqueName()));
    EXPECT_TRUE(log.take().isEmpty());
    EXPECT_TRUE(quiet.openDatabase(dir.filePath("quiet.db"), uniqueName()));
    EXPECT_TRUE(quiet.save("T", "k", "v"));
}

// The guard against views and triggers is hooked into the handle of Qt's
// driver only when that driver runs on the SQLite library the store calls;
// a driver with an SQLite of its own keeps its handle to itself, and the store
// says why it runs without the guard.
TEST(KeyValueStoreGuard, IsHookedOnlyIntoTheSameSqliteLibrary) {
    CriticalLog log;
    QTemporaryDir dir;
    const QString same = uniqueName();
    {
        // The scope destroys the store before removeDatabase; with the driver on the same library,
        // opening logs nothing.
        KeyValueStore store(dir.filePath("same.db"), same);
        EXPECT_TRUE(store.save("T", "k", "v"));
    }
    QSqlDatabase::removeDatabase(same);
    EXPECT_TRUE(log.take().isEmpty());

    void* library = dlopen(
        (QCoreApplication::applicationDirPath() + "/libkvstore_test_other_sqlite.so").toLocal8Bit(),
        RTLD_NOW | RTLD_LOCAL);
    // The helper library is expected next to the test binary.
    ASSERT_NE(library, nullptr) << dlerror();
    const auto use = reinterpret_cast<void (*)(bool)>(dlsym(library, "useOtherSqliteDriver"));
    ASSERT_NE(use, nullptr);
    use(true);
    const QString other = uniqueName();
    {
        KeyValueStore store;
        const QString path = dir.filePath("other.db");
        // The store opens, as the window needs it, and never touches the
        // handle (a touch would crash: it points nowhere).
        EXPECT_TRUE(store.open(path, other));
        const QStringList lines = log.take();
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].contains(path + " runs without its guard")) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains("SQLite 3.1.0")) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(QString::fromLatin1(sqlite3_libversion())))
            << lines[0].toStdString();
        // With a budget and no shared handle, intact() returns true before running quick_check and
        // logs nothing; its result is not needed, since the line only shows that the handle is
        // never touched.
        store.intact(50);
        EXPECT_FALSE(store.save("T", "k", "v"));
        EXPECT_FALSE(store.save("T", "k", "w"));
        // Every failed write is said, once.
        EXPECT_EQ(log.take().size(), 1);
    }
    // The store is already destroyed here, so the connection can be removed without a warning.
    QSqlDatabase::removeDatabase(other);
    // Turned off again so that later tests get the usual driver.
    use(false);
}

TEST_F(KeyValueStoreTest, FailedRemovesAreLoggedOncePerTable) {
    ASSERT_TRUE(store.save("Session1", "k", "v"));
    {
        QSqlQuery query(QSqlDatabase::database(connection));
        ASSERT_TRUE(query.exec("PRAGMA query_only=1"));
    }
    EXPECT_FALSE(store.remove("Session1", "k"));
    EXPECT_FALSE(store.remove("Session1", "other"));
    // drop reports under the same table name as remove, so it adds no line even though the
    // statement differs.
    EXPECT_FALSE(store.drop("Session1"));
    const QStringList lines = log.take();
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("remove failed. table Session1 of " + path))
        << lines[0].toStdString();
    // A table that was never written is no fault.
    EXPECT_FALSE(store.remove("Nowhere", "k"));
    EXPECT_FALSE(store.drop("Nowhere"));
    EXPECT_TRUE(log.take().isEmpty());
}

}  // namespace
