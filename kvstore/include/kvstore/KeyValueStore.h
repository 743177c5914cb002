#pragma once

#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

#include <kvstore/kvstore_export.h>

// Small per-user data in one SQLite database: any number of tables, each a
// map from a text key to a text value. Every read, write and delete refuses
// to run until the store has been opened. A read or write that fails for any
// reason but a missing table is logged, once per table and run. No statement
// of the store runs a view or a trigger: those are refused as it is prepared.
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

    // Whether the opened file reads whole as a database and holds nothing but
    // what the store makes: its tables and their key indexes. False for a
    // damaged file, one that is no database at all, and one that holds views,
    // triggers, indexes or tables of any other kind. A file that another
    // connection holds locked cannot be judged and counts as whole.
    bool intact();
    // Appends the names of the store's own tables in the file (those laid out
    // as the store makes them); false when they cannot be read.
    bool tables(QStringList& names);

private:
    // Reads the file's schema: appends the names of the store's own tables to
    // `own` and sets `foreign` when it holds anything else.
    bool readSchema(QStringList& own, bool& foreign, QSqlError& error);
    // Runs the create statement of `table` on `query`.
    bool create(QSqlQuery& query, const QString& table);
    // Says once per table and run that a statement on it failed.
    void reportFailure(const char* what, const QString& table, const QSqlQuery& query);

    bool opened = false;
    QSqlDatabase db;
    QSet<QString> reported;
};
