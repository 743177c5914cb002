#include "PrivateStorage.h"

PrivateStorage* PrivateStorage::GetInstance() {
    static PrivateStorage storage;
    return &storage;
}

bool PrivateStorage::Remove(QString table, QString key) {
    Q_UNUSED(table)
    Q_UNUSED(key)
    // Without an open store there is no row to remove.
    return false;
}
