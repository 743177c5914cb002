#include "Downloader.h"

#include "DownloadTransfer.h"
#include "NetworkShutdown.h"

namespace VEK {

Downloader::Downloader(bool reportProgress, qint64 maxBytes)
    : VHttp(nullptr),
      reportProgress(reportProgress),
      maxBytes(maxBytes),
      round(NetworkShutdown::ins()->round()) {}

void Downloader::fetch(const QString& url, const QString& path, const QString& tag) {
    DownloadTransfer::Progress progress;
    if (reportProgress) {
        progress = [this](qint64 received, qint64 total) {
            emit sig_download_progress(received, total);
        };
    }
    DownloadTransfer::run(
        url, path, round, progress, [&] { emit sig_download(200, tag, path); }, maxBytes);
}

}  // namespace VEK
