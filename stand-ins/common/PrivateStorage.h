#pragma once

#include <QString>
#include <memory>

class KeyValueStore;

// Holder of the private-chat window's key-value tables: one store, opened on a
// SQLite file in the application's local data folder at first use.
class PrivateStorage {
public:
    static PrivateStorage* GetInstance();

    // The opened store, or null when its file could not be opened.
    KeyValueStore* store() const;
    // Removes the key's row from the table; false when no store is open or the
    // statement failed.
    bool Remove(QString table, QString key);

    // The database file the store lives in.
    static QString databasePath();

private:
    PrivateStorage();
    ~PrivateStorage();

    std::unique_ptr<KeyValueStore> store_;
};
