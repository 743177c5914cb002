#include "KeyValueStore.h"

#include <QDebug>
#include <QSqlQuery>
#include <QVariant>

namespace {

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
    return opened;
}

void KeyValueStore::close() {
    db.close();
}

bool KeyValueStore::createTable(const QString& table) {
    QSqlQuery query(db);
    return query.exec("CREATE TABLE IF NOT EXISTS " + quoted(table) +
                      "(key TEXT PRIMARY KEY, value TEXT)");
}

bool KeyValueStore::load(const QString& table, const QString& key, QString& value) {
    if (!opened) {
        qCritical() << "load faild. db open failed.";
        return false;
    }
    QSqlQuery query(db);
    if (!query.prepare("SELECT * FROM " + quoted(table) + " WHERE key=?")) {
        return false;
    }
    query.addBindValue(text(key));
    if (!query.exec() || !query.next()) {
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
        return false;
    }
    while (query.next()) {
        rows.emplace_back(query.value(0).toString(), query.value(1).toString());
    }
    return true;
}

bool KeyValueStore::save(const QString& table, const QString& key, const QString& value) {
    if (!opened) {
        qCritical() << "save failed. db open failed.";
        return false;
    }
    if (!createTable(table)) {
        return false;
    }
    QSqlQuery query(db);
    if (!query.prepare("INSERT OR REPLACE into " + quoted(table) + " (key,value) values (?,?)")) {
        return false;
    }
    query.addBindValue(text(key));
    query.addBindValue(text(value));
    return query.exec();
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
