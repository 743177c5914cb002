#include "Downloader.h"

#include "DownloadTransfer.h"

namespace VEK {

Downloader::Downloader(bool reportProgress) : VHttp(nullptr), reportProgress(reportProgress) {}

void Downloader::fetch(const QString& url, const QString& path, const QString& tag) {
    DownloadTransfer::Progress progress;
    if (reportProgress) {
        progress = [this](qint64 received, qint64 total) {
            emit sig_download_progress(received, total);
        };
    }
    DownloadTransfer::run(url, path, progress, [&] { emit sig_download(200, tag, path); });
}

}  // namespace VEK
