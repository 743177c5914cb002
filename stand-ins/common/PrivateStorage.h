#pragma once

#include <QString>

class KeyValueStore;

// Holder of the private-chat window's key-value tables of the logged-in user.
class PrivateStorage {
public:
    static PrivateStorage* GetInstance();

    // The user's opened store, or null while none is open.
    KeyValueStore* store() const { return store_; }
    // Removes the key's row from the table; false when there is no such row or
    // no store is open.
    bool Remove(QString table, QString key);

private:
    PrivateStorage() = default;

    KeyValueStore* store_ = nullptr;
};
