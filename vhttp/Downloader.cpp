/*
 * Runs one VEK::Download transfer on the calling thread and turns its outcome into this object's
 * signals: progress only when asked for, sig_download with 200 once the file is written, and
 * sig_download_failed otherwise.
 */
#include "Downloader.h"

#include "DownloadTransfer.h"
#include "NetworkShutdown.h"

#include <QThreadPool>

namespace VEK {

Downloader::Downloader(bool reportProgress, const DownloadLimits& limits)
    : VHttp(nullptr),
      reportProgress(reportProgress),
      limits(limits),
      round(NetworkShutdown::ins()->round()) {}

void Downloader::fetch(const QString& url, const QString& path, const QString& tag) {
    DownloadTransfer::Progress progress;
    if (reportProgress) {
        progress = [this](qint64 received, qint64 total) {
            emit sig_download_progress(received, total);
        };
    }
    // Qt's global pool serves others too: a slow transfer gives its place back.
    const bool written = DownloadTransfer::run(
        url, path, round, progress, [&] { emit sig_download(200, tag, path); }, limits,
        QThreadPool::globalInstance());
    // run returns false for every failure, an empty URL included, and true only after `done` has
    // emitted sig_download, so each fetch emits exactly one of the two.
    if (!written) {
        emit sig_download_failed();
    }
}

}  // namespace VEK
