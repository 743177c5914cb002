/*
 * A process-wide download queue on a thread pool of its own. Each accepted URL becomes a
 * DownloadTask bound to its caller and started at priority 0, and Init caps how many run at once.
 */
#include "DownloadManager.h"

#include "DownloadBinding.h"
#include "DownloadTask.h"
#include "NetworkShutdown.h"

#include <QThreadPool>

DownloadManager* DownloadManager::GetInstance() {
    static DownloadManager instance;
    return &instance;
}

DownloadManager::DownloadManager() : pool(new QThreadPool) {}

DownloadManager::~DownloadManager() {
    // The process is ending: nothing may keep the pool's wait below waiting
    // for the network.
    NetworkShutdown::ins()->close();
    delete pool;
}

// This limits only concurrent tasks; further tasks wait in the pool until a thread is free.
void DownloadManager::Init(int n) {
    pool->setMaxThreadCount(n);
}

void DownloadManager::Download(const QString& url, const QString& path, const QString& tag,
                               const QObject* receiver, const char* slot) {
    if (!DownloadBinding::accepts(url)) {
        return;
    }
    // The task deletes itself after run because it is set to auto-delete, so no pointer to it is
    // kept here.
    auto* task = new DownloadTask(url, path, tag);
    DownloadBinding::bind(task, receiver, slot);
    pool->start(task, 0);
}

void DownloadManager::Download(const QString& url, const QString& path, const QString& tag,
                               const QObject* context,
                               std::function<void(int, const QString&, const QString&)> done,
                               std::function<void(qint64, qint64)> progress) {
    if (!DownloadBinding::accepts(url)) {
        return;
    }
    auto* task = new DownloadTask(url, path, tag);
    DownloadBinding::bind(task, context, done, progress);
    pool->start(task, 0);
}
