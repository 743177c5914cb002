#pragma once

#include <QString>

#include <memory>

class KeyValueStore;

// Holder of the private-chat window's key-value tables: one store, opened at
// first use on a SQLite file in the application's local data folder.
class PrivateStorage {
public:
    static PrivateStorage* GetInstance();
    // The file the store is opened on at first use.
    static QString databasePath();

    // Opens the user's store on the database file at `path`, closing the store
    // open before; false when no store can be opened there (none is open then).
    // A file that cannot be opened or read, or that holds anything the store
    // never makes (views, triggers, other indexes or tables), is logged, moved
    // aside (its name followed by ".corrupt-" and the time) and replaced by a
    // new file holding every row of the store's tables that could still be
    // read from it.
    bool open(const QString& path);
    // Closes the user's store; the tables stay in the file.
    void close();

    // The user's opened store, or null while none is open.
    KeyValueStore* store() const { return store_.get(); }
    // Removes the key's row from the table; false when no store is open or the
    // statement fails.
    bool Remove(QString table, QString key);

private:
    PrivateStorage();

    std::unique_ptr<KeyValueStore> store_;
};
