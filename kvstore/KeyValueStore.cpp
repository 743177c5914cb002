#include "KeyValueStore.h"

#include <QDebug>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <dlfcn.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// The columns of every table the store makes.
const char kColumns[] = "(key TEXT PRIMARY KEY, value TEXT)";

// Table names come from account ids, which peers choose. They enter the
// statements as quoted identifiers, so no name can change a statement; a
// plain name still means the same table as before.
QString quoted(const QString& table) {
    QString name = table;
    name.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// A null QString would be bound as SQL NULL; keys and values are text.
QString text(const QString& s) {
    return s.isNull() ? QString(QLatin1String("")) : s;
}

// A read of a table that was never written fails this way; that is no fault.
bool missingTable(const QSqlQuery& query) {
    return query.lastError().databaseText().startsWith(QLatin1String("no such table"));
}

// SQLite's codes for a database that another connection holds.
bool busy(const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("5") || code == QLatin1String("6");
}

// A name that SQLite reads as one identifier without quotes: how the tables
// were named before names were quoted.
bool plainName(const QString& name) {
    if (name.isEmpty() || name[0].isDigit()) {
        return false;
    }
    for (const QChar c : name) {
        const ushort u = c.unicode();
        const bool ascii = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                           (u >= '0' && u <= '9') || u == '_' || u == '$';
        if (!ascii && u < 0x80) {
            return false;
        }
    }
    return true;
}

// Whether `sql` is the statement the store itself makes for `table`, quoted as
// it is now or plain as it was before. SQLite keeps the statement as written,
// less its "IF NOT EXISTS".
bool ownTable(const QString& table, const QString& sql) {
    const QString columns = QLatin1String(kColumns);
    return sql == "CREATE TABLE " + quoted(table) + columns ||
           (plainName(table) && sql == "CREATE TABLE " + table + columns);
}

// Every statement of the store names its own table and nothing else. What a
// view or a trigger would do on its behalf is refused while the statement is
// prepared, so none of them runs a view (which may recurse without end) or a
// trigger (which may write without end), whatever the file holds or comes to
// hold while it is open.
int ownAccessOnly(void*, int, const char*, const char*, const char*, const char* viewOrTrigger) {
    return viewOrTrigger ? SQLITE_DENY : SQLITE_OK;
}

// The handle of the connection's SQLite database, when Qt's driver runs on
// the very SQLite library that this file calls; null otherwise, with the
// reason in `why`. Two libraries (the driver built with a copy of its own, or
// linked to another build) keep their own structures behind one handle type,
// so a call of one into the other's handle would read memory it does not
// understand. The library the driver binds to is found through the driver's
// own file: the same function at the same address is the same library.
sqlite3* sharedHandle(const QSqlDatabase& db, QString* why) {
    const QSqlDriver* driver = db.driver();
    const QVariant handle = driver ? driver->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        *why = QStringLiteral("the driver has no SQLite handle");
        return nullptr;
    }
    Dl_info info{};
    if (!dladdr(driver->metaObject(), &info) || !info.dli_fname) {
        *why = QStringLiteral("the driver's library can not be found");
        return nullptr;
    }
    using Text = const char* (*)();
    Text theirs = nullptr;
    Text theirVersion = nullptr;
    if (void* library = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD)) {
        theirs = reinterpret_cast<Text>(dlsym(library, "sqlite3_sourceid"));
        theirVersion = reinterpret_cast<Text>(dlsym(library, "sqlite3_libversion"));
        dlclose(library);
    }
    if (theirs != &sqlite3_sourceid) {
        *why = QStringLiteral("the driver (%1) runs SQLite %2, this library SQLite %3 (%4)")
                   .arg(QString::fromLocal8Bit(info.dli_fname),
                        theirVersion ? QString::fromLatin1(theirVersion())
                                     : QStringLiteral("of its own"),
                        QString::fromLatin1(sqlite3_libversion()),
                        QString::fromLatin1(sqlite3_sourceid()));
        return nullptr;
    }
    return *static_cast<sqlite3* const*>(handle.constData());
}

// Hooks the guard into the connection; says so when it can not, and the store
// then runs without it: the file was checked for views and triggers when it
// was opened, and the store's data is worth more than the guard.
void admitOwnAccessOnly(const QSqlDatabase& db) {
    QString why;
    sqlite3* connection = sharedHandle(db, &why);
    if (!connection) {
        qCritical().noquote() << "the store of " + db.databaseName() +
                                     " runs without its guard against views and triggers: " + why;
        return;
    }
    sqlite3_set_authorizer(connection, &ownAccessOnly, nullptr);
}

// Ends a statement of the connection once `budget` has passed, from a thread of
// its own (SQLite's interrupt is the one call made for that).
class Deadline {
public:
    Deadline(sqlite3* connection, std::chrono::milliseconds budget)
        : watch([this, connection, budget] {
              std::unique_lock<std::mutex> lock(mutex);
              if (!woken.wait_for(lock, budget, [this] { return done; })) {
                  sqlite3_interrupt(connection);
                  passed = true;
              }
          }) {}
    ~Deadline() { end(); }
    // Whether the statement was ended by the deadline.
    bool end() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        woken.notify_one();
        if (watch.joinable()) {
            watch.join();
        }
        return passed;
    }

private:
    std::mutex mutex;
    std::condition_variable woken;
    bool done = false;
    bool passed = false;
    std::thread watch;
};

}  // namespace

KeyValueStore::KeyValueStore() = default;

KeyValueStore::KeyValueStore(const QString& path, const QString& connectionName) {
    open(path, connectionName);
}

KeyValueStore::~KeyValueStore() {
    db.close();
}

bool KeyValueStore::open(const QString& path, const QString& connectionName) {
    if (openDatabase(path, connectionName)) {
        return true;
    }
    qCritical().noquote() << path + " open failed.";
    return false;
}

bool KeyValueStore::openDatabase(const QString& path, const QString& connectionName) {
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    // The store now stands on this connection, whatever it stood on before.
    opened = db.open();
    if (opened) {
        admitOwnAccessOnly(db);
    } else {
        db.close();
    }
    return opened;
}

void KeyValueStore::close() {
    db.close();
}

bool KeyValueStore::createTable(const QString& table) {
    QSqlQuery query(db);
    return create(query, table);
}

bool KeyValueStore::create(QSqlQuery& query, const QString& table) {
    return query.exec("CREATE TABLE IF NOT EXISTS " + quoted(table) + QLatin1String(kColumns));
}

bool KeyValueStore::load(const QString& table, const QString& key, QString& value) {
    if (!opened) {
        qCritical() << "load faild. db open failed.";
        return false;
    }
    QSqlQuery query(db);
    if (!query.prepare("SELECT * FROM " + quoted(table) + " WHERE key=?")) {
        if (!missingTable(query)) {
            reportFailure("load", table, query);
        }
        return false;
    }
    query.addBindValue(text(key));
    if (!query.exec()) {
        reportFailure("load", table, query);
        return false;
    }
    if (!query.next()) {
        if (query.lastError().isValid()) {
            reportFailure("load", table, query);
        }
        return false;
    }
    value = query.value(1).toString();
    return true;
}

bool KeyValueStore::load(const QString& table, const QString& key, int& value) {
    // The text form refuses (and says so) while the store is not opened.
    QString found;
    if (!load(table, key, found) || found.isEmpty()) {
        return false;
    }
    value = found.toInt();
    return true;
}

bool KeyValueStore::load(const QString& table, const QString& key, qint64& value) {
    // The text form refuses (and says so) while the store is not opened.
    QString found;
    if (!load(table, key, found) || found.isEmpty()) {
        return false;
    }
    value = found.toLongLong();
    return true;
}

bool KeyValueStore::loadAll(const QString& table, std::vector<std::pair<QString, QString>>& rows) {
    if (!opened) {
        qCritical() << "load faild. db open failed.";
        return false;
    }
    QSqlQuery query(db);
    if (!query.exec("SELECT * FROM " + quoted(table))) {
        if (!missingTable(query)) {
            reportFailure("load", table, query);
        }
        return false;
    }
    while (query.next()) {
        rows.emplace_back(query.value(0).toString(), query.value(1).toString());
    }
    if (query.lastError().isValid()) {
        // The rows read before the fault are kept.
        reportFailure("load", table, query);
    }
    return true;
}

bool KeyValueStore::save(const QString& table, const QString& key, const QString& value) {
    if (!opened) {
        qCritical() << "save failed. db open failed.";
        return false;
    }
    QSqlQuery query(db);
    if (!create(query, table) ||
        !query.prepare("INSERT OR REPLACE into " + quoted(table) + " (key,value) values (?,?)")) {
        reportFailure("save", table, query);
        return false;
    }
    query.addBindValue(text(key));
    query.addBindValue(text(value));
    if (!query.exec()) {
        reportFailure("save", table, query);
        return false;
    }
    return true;
}

bool KeyValueStore::save(const QString& table, const QString& key, int value) {
    return save(table, key, QString::number(value));
}

bool KeyValueStore::save(const QString& table, const QString& key, qint64 value) {
    return save(table, key, QString::number(value));
}

bool KeyValueStore::remove(const QString& table, const QString& key) {
    if (!opened) {
        qCritical() << "remove failed. db open failed.";
        return false;
    }
    QSqlQuery query(db);
    if (!query.prepare("DELETE FROM " + quoted(table) + " WHERE key=?;")) {
        if (!missingTable(query)) {
            reportFailure("remove", table, query);
        }
        return false;
    }
    query.addBindValue(text(key));
    if (!query.exec()) {
        reportFailure("remove", table, query);
        return false;
    }
    return true;
}

bool KeyValueStore::drop(const QString& table) {
    if (!opened) {
        qCritical() << "remove failed. db open failed.";
        return false;
    }
    QSqlQuery query(db);
    if (!query.exec("DROP TABLE " + quoted(table))) {
        if (!missingTable(query)) {
            reportFailure("remove", table, query);
        }
        return false;
    }
    return true;
}

bool KeyValueStore::intact(int budgetMs) {
    QStringList own;
    bool hazard = false;
    QSqlError error;
    if (!readSchema(own, hazard, error)) {
        return busy(error);
    }
    // A view may recurse without end and a trigger may write without end; what
    // a virtual table reads is up to its module. Such a file is judged before
    // SQLite is asked to read it whole. Statistics, indexes and tables of
    // others run nothing of their own and stay as they are.
    if (hazard) {
        return false;
    }
    // Reading the whole file takes time in proportion to its size; a check
    // that can not be ended in time is not made.
    QString why;
    sqlite3* connection = budgetMs >= 0 ? sharedHandle(db, &why) : nullptr;
    if (budgetMs >= 0 && !connection) {
        return true;
    }
    QSqlQuery query(db);
    std::unique_ptr<Deadline> deadline;
    if (connection) {
        deadline = std::make_unique<Deadline>(connection, std::chrono::milliseconds(budgetMs));
    }
    const bool ran = query.exec(QStringLiteral("PRAGMA quick_check"));
    // A whole file answers with the one row "ok"; a damaged one lists what is wrong.
    const bool whole =
        ran && query.next() && query.value(0).toString() == QLatin1String("ok") && !query.next();
    const QSqlError failure = query.lastError();
    if (deadline && deadline->end()) {
        qCritical().noquote() << db.databaseName() +
                                     " is not checked: reading it whole takes over " +
                                     QString::number(budgetMs) + " ms.";
        return true;
    }
    if (!ran) {
        return busy(failure);
    }
    return whole;
}

bool KeyValueStore::scan(const QString& table,
                         const std::function<bool(const QString&, const QString&)>& row) {
    if (!opened) {
        qCritical() << "load faild. db open failed.";
        return false;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec("SELECT * FROM " + quoted(table))) {
        if (!missingTable(query)) {
            reportFailure("load", table, query);
        }
        return false;
    }
    while (query.next()) {
        if (!row(query.value(0).toString(), query.value(1).toString())) {
            return true;
        }
    }
    if (query.lastError().isValid()) {
        reportFailure("load", table, query);
        return false;
    }
    return true;
}

bool KeyValueStore::saveAbsent(const QString& table,
                               const std::vector<std::pair<QString, QString>>& rows) {
    if (!opened) {
        qCritical() << "save failed. db open failed.";
        return false;
    }
    // The write lock is taken at the start: a transaction that read first and
    // then waited for it could wait on a writer that waits on it.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        reportFailure("save", table, query);
        return false;
    }
    bool saved = create(query, table) && query.prepare("INSERT OR IGNORE into " + quoted(table) +
                                                       " (key,value) values (?,?)");
    for (auto row = rows.begin(); saved && row != rows.end(); ++row) {
        query.addBindValue(text(row->first));
        query.addBindValue(text(row->second));
        saved = query.exec();
    }
    if (!saved || !query.exec(QStringLiteral("COMMIT"))) {
        reportFailure("save", table, query);
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    return true;
}

bool KeyValueStore::tables(QStringList& names) {
    bool hazard = false;
    QSqlError error;
    return readSchema(names, hazard, error);
}

bool KeyValueStore::readSchema(QStringList& own, bool& hazard, QSqlError& error) {
    QSqlQuery query(db);
    if (!query.exec(
            QStringLiteral("SELECT type, name, tbl_name, sql, rootpage FROM sqlite_master"))) {
        error = query.lastError();
        return false;
    }
    while (query.next()) {
        const QString type = query.value(0).toString();
        const QString name = query.value(1).toString();
        if (type == QLatin1String("view") || type == QLatin1String("trigger")) {
            hazard = true;
        } else if (type == QLatin1String("table")) {
            // A virtual table has no pages of its own: its module answers.
            if (query.value(4).toLongLong() == 0) {
                hazard = true;
            } else if (name == query.value(2).toString() &&
                       ownTable(name, query.value(3).toString())) {
                own << name;
            }
        }
    }
    if (query.lastError().isValid()) {
        error = query.lastError();
        return false;
    }
    return true;
}

void KeyValueStore::reportFailure(const char* what, const QString& table, const QSqlQuery& query) {
    // A closed connection is the holder's own doing, not a fault of the file.
    if (!db.isOpen() || reported.contains(table)) {
        return;
    }
    reported.insert(table);
    qCritical().noquote() << QStringLiteral("%1 failed. table %2 of %3: %4")
                                 .arg(QLatin1String(what), table, db.databaseName(),
                                      query.lastError().text());
}

bool KeyValueStore::transaction() {
    if (!opened) {
        return false;
    }
    // Immediate: the write lock is taken now, waiting the driver's busy time
    // for it, as a plain write would. A deferred transaction that reads first
    // fails at once, without waiting, when it comes to write while another
    // connection (the copy of a damaged file's rows) holds the lock.
    QSqlQuery begin(db);
    return begin.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

bool KeyValueStore::commit() {
    if (!opened) {
        return false;
    }
    if (db.commit()) {
        return true;
    }
    // Whatever the transaction had written stays out of the file.
    db.rollback();
    return false;
}

bool KeyValueStore::rollback() {
    return opened && db.rollback();
}
