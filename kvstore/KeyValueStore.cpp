#include "KeyValueStore.h"

#include <QDebug>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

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

bool admitOwnAccessOnly(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        return false;
    }
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    return connection && sqlite3_set_authorizer(connection, &ownAccessOnly, nullptr) == SQLITE_OK;
}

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
    opened = db.open() && admitOwnAccessOnly(db);
    if (!opened) {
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
        return false;
    }
    query.addBindValue(text(key));
    return query.exec();
}

bool KeyValueStore::drop(const QString& table) {
    if (!opened) {
        qCritical() << "remove failed. db open failed.";
        return false;
    }
    QSqlQuery query(db);
    return query.exec("DROP TABLE " + quoted(table));
}

bool KeyValueStore::intact() {
    QStringList own;
    bool foreign = false;
    QSqlError error;
    if (!readSchema(own, foreign, error)) {
        return busy(error);
    }
    // Anything the store never makes is no part of it: a view may recurse
    // without end and a trigger or an index may write without end. Such a file
    // is judged before SQLite is asked to read it whole, which would run its
    // constraints on every row.
    if (foreign) {
        return false;
    }
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA quick_check"))) {
        return busy(query.lastError());
    }
    // A whole file answers with the one row "ok"; a damaged one lists what is wrong.
    return query.next() && query.value(0).toString() == QLatin1String("ok") && !query.next();
}

bool KeyValueStore::tables(QStringList& names) {
    bool foreign = false;
    QSqlError error;
    return readSchema(names, foreign, error);
}

bool KeyValueStore::readSchema(QStringList& own, bool& foreign, QSqlError& error) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"))) {
        error = query.lastError();
        return false;
    }
    QStringList tables;
    QStringList indexed;
    while (query.next()) {
        const QString type = query.value(0).toString();
        const QString name = query.value(1).toString();
        const QString table = query.value(2).toString();
        if (type == QLatin1String("table") && name == table &&
            ownTable(name, query.value(3).toString())) {
            tables << name;
        } else if (type == QLatin1String("index") && query.isNull(3) &&
                   name == "sqlite_autoindex_" + table + "_1") {
            // The index SQLite makes itself for a table's primary key.
            indexed << table;
        } else {
            foreign = true;
        }
    }
    if (query.lastError().isValid()) {
        error = query.lastError();
        return false;
    }
    for (const QString& table : indexed) {
        foreign = foreign || !tables.contains(table);
    }
    own << tables;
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
