#pragma once

#include <QString>

#include <atomic>
#include <memory>

class KeyValueStore;
class QThread;

// Holder of the private-chat window's key-value tables: one store, opened at
// first use on a SQLite file in the application's local data folder.
class PrivateStorage {
public:
    static PrivateStorage* GetInstance();
    // The file the store is opened on at first use.
    static QString databasePath();

    // Opens the user's store on the database file at `path`, closing the store
    // open before; false when no store can be opened there (none is open then).
    // A file that cannot be opened or read, that a short check finds damaged,
    // or that holds what runs on a read or a write (views, triggers, virtual
    // tables) is logged, moved aside (its name followed by ".corrupt-" and the
    // time) and replaced by a new file at once; every row of the store's
    // tables that can still be read from it is then copied into the new file
    // on a thread of its own, beside what the window saves meanwhile (which
    // wins). A file too large to be checked in that short time is taken as it
    // is. Indexes, statistics and tables of others are no damage.
    bool open(const QString& path);
    // Closes the user's store; the tables stay in the file. A copy of a
    // damaged file's rows still running is cut short.
    void close();
    // Whether the rows of a damaged file are still being copied into the store.
    bool salvaging() const;

    // The user's opened store, or null while none is open.
    KeyValueStore* store() const { return store_.get(); }
    // Removes the key's row from the table; false when no store is open or the
    // statement fails.
    bool Remove(QString table, QString key);

private:
    PrivateStorage();
    ~PrivateStorage();
    // Copies the rows of the store's tables in the file at `from` into the
    // file at `to`, on a thread of its own.
    void startSalvage(const QString& from, const QString& to);
    void stopSalvage();

    std::unique_ptr<KeyValueStore> store_;
    std::unique_ptr<QThread> salvager_;
    std::shared_ptr<std::atomic<bool>> stop_;
};
