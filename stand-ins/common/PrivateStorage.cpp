#include "PrivateStorage.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QStringList>

#include <utility>
#include <vector>

#include <kvstore/KeyValueStore.h>

namespace {

const char kConnection[] = "PrivateStorage";
const char kSalvageConnection[] = "PrivateStorage.salvage";

// Where a damaged file is moved: beside it, named after it and the time.
QString asideName(const QString& path) {
    return path + QStringLiteral(".corrupt-") +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
}

// Copies every row of the store's own tables that can still be read from the
// file at `from` into `to`, held on the connection `toConnection`; nothing else
// in that file is run or copied. The copy is one transaction: a save of its
// own each would wait for the disk once a row, seconds for a large store.
void salvage(const QString& from, KeyValueStore& to, const QString& toConnection) {
    {
        KeyValueStore old;
        QStringList tables;
        if (old.openDatabase(from, QString::fromLatin1(kSalvageConnection)) && old.tables(tables)) {
            QSqlDatabase target = QSqlDatabase::database(toConnection, false);
            const bool together = target.transaction();
            for (const QString& table : tables) {
                std::vector<std::pair<QString, QString>> rows;
                old.loadAll(table, rows);
                for (const auto& row : rows) {
                    to.save(table, row.first, row.second);
                }
            }
            if (together && !target.commit()) {
                qCritical().noquote() << "the rows read from " + from + " could not be kept.";
            }
        }
    }
    QSqlDatabase::removeDatabase(QString::fromLatin1(kSalvageConnection));
}

}  // namespace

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
    const bool opened = store->open(path, QString::fromLatin1(kConnection));
    if (opened && store->intact()) {
        store_ = std::move(store);
        return true;
    }
    store.reset();
    QSqlDatabase::removeDatabase(QString::fromLatin1(kConnection));
    if (!QFileInfo(path).isFile()) {
        // Nothing there to move aside: the folder cannot take the file.
        return false;
    }
    // A file that cannot be read would fail every save and load of every run
    // from now on; one that holds more than the store makes may make them run
    // or write without end. It goes aside, kept for whoever wants to look at
    // it, and a fresh file takes its place with whatever could still be read
    // from the store's own tables.
    const QString aside = asideName(path);
    if (!QFile::rename(path, aside)) {
        qCritical().noquote() << path + " can not be read and can not be moved aside.";
        return false;
    }
    // SQLite's side files go with it: a journal left beside the new file
    // would be played back into it.
    for (const char* side : {"-journal", "-wal", "-shm"}) {
        if (QFileInfo::exists(path + QLatin1String(side))) {
            QFile::rename(path + QLatin1String(side), aside + QLatin1String(side));
        }
    }
    qCritical().noquote() << path + " can not be read; moved aside as " + aside +
                                 " and replaced by a new store.";
    store = std::make_unique<KeyValueStore>();
    if (!store->open(path, QString::fromLatin1(kConnection))) {
        store.reset();
        QSqlDatabase::removeDatabase(QString::fromLatin1(kConnection));
        return false;
    }
    salvage(aside, *store, QString::fromLatin1(kConnection));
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
