/*
 * A pool runnable that keeps the shutdown round current when it was made and, when run, streams
 * its URL to its path, reporting 200 with its tag and path once done.
 */
#include "DownloadTask.h"

#include "DownloadTransfer.h"
#include "NetworkShutdown.h"

DownloadTask::DownloadTask(const QString& url, const QString& path, const QString& tag)
    : url(url), path(path), tag(tag), round(NetworkShutdown::ins()->round()) {
    setAutoDelete(true);
}

void DownloadTask::run() {
    // Progress is always emitted, whether or not anyone listens.
    DownloadTransfer::run(
        url, path, round,
        [this](qint64 received, qint64 total) { emit sig_download_progress(received, total); },
        [this] { emit sig_download(200, tag, path); });
}
