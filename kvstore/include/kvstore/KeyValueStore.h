#pragma once

#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

#include <kvstore/kvstore_export.h>

// Small per-user data in one SQLite database: any number of tables, each a
// map from a text key to a text value. Every read, write and delete refuses
// to run until the store has been opened. A statement that fails for any
// reason but a missing table is logged, once per table and run. No statement
// of the store runs a view or a trigger: those are refused as it is prepared,
// where Qt's SQLite driver runs on the SQLite library the store is built with
// (where it does not, the opening says so).
class QSqlQuery;

class KVSTORE_EXPORT KeyValueStore {
public:
    KeyValueStore();
    KeyValueStore(const QString& path, const QString& connectionName);
    ~KeyValueStore();

    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    bool open(const QString& path, const QString& connectionName);
    // Opens like open(), but quietly: no message when the file cannot be opened.
    bool openDatabase(const QString& path, const QString& connectionName);
    void close();

    bool createTable(const QString& table);

    bool load(const QString& table, const QString& key, QString& value);
    bool load(const QString& table, const QString& key, int& value);
    bool load(const QString& table, const QString& key, qint64& value);
    bool loadAll(const QString& table, std::vector<std::pair<QString, QString>>& rows);

    bool save(const QString& table, const QString& key, const QString& value);
    bool save(const QString& table, const QString& key, int value);
    bool save(const QString& table, const QString& key, qint64 value);

    bool remove(const QString& table, const QString& key);
    bool drop(const QString& table);

    // Makes the saves and removes that follow, until commit(), one transaction:
    // the file gets all of them or none, and waits for the disk once. False
    // when the store is not opened or a transaction is already open.
    bool transaction();
    // Ends the transaction; false when the file did not take it (it then
    // holds none of it).
    bool commit();
    // Ends the transaction leaving the file as it was before it.
    bool rollback();

    // Whether the opened file reads whole as a database and holds nothing that
    // runs on a read or a write: false for a damaged file, one that is no
    // database at all, and one that holds views, triggers or virtual tables.
    // Statistics, indexes and tables the store did not make are no damage. A
    // file that another connection holds locked cannot be judged and counts as
    // whole. With a budget, the reading of the whole file ends after
    // `budgetMs` milliseconds, and a file not read whole by then counts as whole.
    bool intact(int budgetMs = -1);
    // Calls `row` with each row of the table in turn, reading one at a time,
    // until it returns false; false when the table can not be read (the rows
    // before a fault have been passed on).
    bool scan(const QString& table, const std::function<bool(const QString&, const QString&)>& row);
    // Saves, in one transaction, those of `rows` whose keys the table does not
    // hold yet, creating the table if needed: what was saved since stays.
    bool saveAbsent(const QString& table, const std::vector<std::pair<QString, QString>>& rows);
    // Appends the names of the store's own tables in the file (those laid out
    // as the store makes them); false when they cannot be read.
    bool tables(QStringList& names);

private:
    // Reads the file's schema: appends the names of the store's own tables to
    // `own` and sets `hazard` when it holds a view, a trigger or a virtual table.
    bool readSchema(QStringList& own, bool& hazard, QSqlError& error);
    // Runs the create statement of `table` on `query`.
    bool create(QSqlQuery& query, const QString& table);
    // Says once per table and run that a statement on it failed.
    void reportFailure(const char* what, const QString& table, const QSqlQuery& query);

    bool opened = false;
    QSqlDatabase db;
    QSet<QString> reported;
};
