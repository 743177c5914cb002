#pragma once

#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// Small per-user data in one SQLite database: any number of tables, each a
// map from a text key to a text value. Every read, write and delete refuses
// to run until the store has been opened. A read or write that fails for any
// reason but a missing table is logged, once per table and run.
class QSqlQuery;

class KeyValueStore {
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

    // Whether the opened file reads whole as a database; false for a damaged
    // file or one that is no database at all. A file that another connection
    // holds locked cannot be judged and counts as whole.
    bool intact();
    // The names of the tables the file holds; false when they cannot be read.
    bool tables(QStringList& names);

private:
    // Runs the create statement of `table` on `query`.
    bool create(QSqlQuery& query, const QString& table);
    // Says once per table and run that a statement on it failed.
    void reportFailure(const char* what, const QString& table, const QSqlQuery& query);

    bool opened = false;
    QSqlDatabase db;
    QSet<QString> reported;
};
