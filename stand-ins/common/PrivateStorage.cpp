#include "PrivateStorage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <QUuid>

#include <mutex>

#include <utility>
#include <vector>

#include <kvstore/KeyValueStore.h>

namespace {

const char kConnection[] = "PrivateStorage";

// How long the window waits at opening for the check of a whole file. A
// larger file is taken as it is: its faults show as failed statements, each
// logged once.
const int kCheckBudgetMs = 50;

// Rows copied from a damaged file in one transaction of the new file: the
// window's own saves wait at most for one of them, and the disk is not made
// to wait once a row.
const std::size_t kSalvageBatch = 2000;

// Where a damaged file is moved: beside it, named after it and the time.
QString asideName(const QString& path) {
    return path + QStringLiteral(".corrupt-") +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
}

QString connectionName(const char* role) {
    return QLatin1String(kConnection) + QLatin1Char('.') + QLatin1String(role) +
           QUuid::createUuid().toString();
}

// Copies every row of the store's own tables that can still be read from the
// file at `from` into the file at `to`, through connections of this thread;
// nothing else in the damaged file is run or copied. A row the new file holds
// already was saved since and stays. Ends early when `stop` is set.
void salvage(const QString& from, const QString& to, const std::atomic<bool>& stop) {
    const QString oldName = connectionName("salvage");
    const QString newName = connectionName("restore");
    {
        KeyValueStore old;
        KeyValueStore into;
        QStringList tables;
        qint64 kept = 0;
        bool whole = true;
        if (old.openDatabase(from, oldName) && old.tables(tables) &&
            into.openDatabase(to, newName)) {
            // The copy's transactions do not wait for the disk: each holds the
            // file's write lock, and the window's saves wait for that lock.
            // What a power cut could cost is still in the file moved aside.
            QSqlQuery(QSqlDatabase::database(newName))
                .exec(QStringLiteral("PRAGMA synchronous=OFF"));
            for (const QString& table : tables) {
                std::vector<std::pair<QString, QString>> rows;
                const auto keep = [&] {
                    if (!into.saveAbsent(table, rows)) {
                        whole = false;
                    } else {
                        kept += static_cast<qint64>(rows.size());
                    }
                    rows.clear();
                };
                old.scan(table, [&](const QString& key, const QString& value) {
                    if (stop) {
                        return false;
                    }
                    rows.emplace_back(key, value);
                    if (rows.size() >= kSalvageBatch) {
                        keep();
                    }
                    return true;
                });
                if (stop) {
                    break;
                }
                if (!rows.empty()) {
                    keep();
                }
            }
        }
        if (stop) {
            qCritical().noquote() << "the copy of the rows of " + from + " into " + to +
                                         " was cut short; " + QString::number(kept) +
                                         " rows were kept.";
        } else if (!whole) {
            qCritical().noquote() << "the rows read from " + from + " could not all be kept.";
        } else {
            qInfo().noquote() << QString::number(kept) + " rows of " + from + " kept in " + to +
                                     ".";
        }
    }
    QSqlDatabase::removeDatabase(oldName);
    QSqlDatabase::removeDatabase(newName);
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

PrivateStorage::~PrivateStorage() {
    close();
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
    if (opened && store->intact(kCheckBudgetMs)) {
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
    // from now on; one that holds a view or a trigger may make them run or
    // write without end. It goes aside, kept for whoever wants to look at it,
    // and a fresh file takes its place at once; whatever can still be read
    // from the store's own tables follows off this thread.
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
    store_ = std::move(store);
    startSalvage(aside, path);
    return true;
}

void PrivateStorage::startSalvage(const QString& from, const QString& to) {
    static std::once_flag stopAtExit;
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Qt's table of connections goes at exit; the copy must not outlive it.
        std::call_once(stopAtExit, [app] {
            QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                             [] { GetInstance()->stopSalvage(); });
        });
    }
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stop_ = stop;
    salvager_.reset(QThread::create([from, to, stop] { salvage(from, to, *stop); }));
    salvager_->start(QThread::LowPriority);
}

void PrivateStorage::stopSalvage() {
    if (!salvager_) {
        return;
    }
    *stop_ = true;
    salvager_->wait();
    salvager_.reset();
    stop_.reset();
}

bool PrivateStorage::salvaging() const {
    return salvager_ && !salvager_->isFinished();
}

void PrivateStorage::close() {
    stopSalvage();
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
