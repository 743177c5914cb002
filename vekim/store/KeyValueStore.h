#pragma once

#include <QSqlDatabase>
#include <QString>

#include <utility>
#include <vector>

// Small per-user data in one SQLite database: any number of tables, each a
// map from a text key to a text value. Every read, write and delete refuses
// to run until the store has been opened.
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

private:
    bool opened = false;
    QSqlDatabase db;
};
