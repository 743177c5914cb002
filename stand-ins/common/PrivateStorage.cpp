#include "PrivateStorage.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QStandardPaths>

#include "KeyValueStore.h"

namespace {
const char kConnection[] = "PrivateStorage";
}

PrivateStorage* PrivateStorage::GetInstance() {
    // Never destroyed: Qt's table of connections may already be gone at exit.
    static PrivateStorage* storage = new PrivateStorage;
    return storage;
}

QString PrivateStorage::databasePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           "/private_storage.db";
}

PrivateStorage::PrivateStorage() {
    const QString path = databasePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    open(path);
}

bool PrivateStorage::open(const QString& path) {
    close();
    auto store = std::make_unique<KeyValueStore>();
    if (!store->open(path, QString::fromLatin1(kConnection))) {
        store.reset();
        QSqlDatabase::removeDatabase(QString::fromLatin1(kConnection));
        return false;
    }
    store_ = std::move(store);
    return true;
}

void PrivateStorage::close() {
    if (!store_) {
        return;
    }
    // The store holds the connection; it must be gone before the connection is.
    store_.reset();
    QSqlDatabase::removeDatabase(QString::fromLatin1(kConnection));
}

bool PrivateStorage::Remove(QString table, QString key) {
    return store_ && store_->remove(table, key);
}
