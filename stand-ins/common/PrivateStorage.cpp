#include "PrivateStorage.h"

#include <QDir>
#include <QStandardPaths>

#include "KeyValueStore.h"

PrivateStorage* PrivateStorage::GetInstance() {
    static PrivateStorage storage;
    return &storage;
}

QString PrivateStorage::databasePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           "/private_storage.db";
}

PrivateStorage::PrivateStorage() : store_(new KeyValueStore) {
    const QString path = databasePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!store_->open(path, "PrivateStorage")) {
        store_.reset();
    }
}

PrivateStorage::~PrivateStorage() = default;

KeyValueStore* PrivateStorage::store() const {
    return store_.get();
}

bool PrivateStorage::Remove(QString table, QString key) {
    return store_ && store_->remove(table, key);
}
