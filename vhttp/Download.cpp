/*
 * Free functions that each start one download on Qt Concurrent's global thread pool. A URL without
 * "http" is dropped at once; otherwise a new Downloader is bound to the caller's slot or
 * callbacks, then fetched and deleted on a worker. The two-callback form forwards to the full form
 * with default DownloadLimits.
 */
#include "Download.h"

#include "DownloadBinding.h"
#include "DownloadFile.h"
#include "Downloader.h"

#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace VEK {

namespace {

// The job owns the downloader and deletes it on the worker once its signals
// are out; deliveries already queued to the caller still arrive.
void start(Downloader* downloader, const QString& url, const QString& path, const QString& tag) {
    QtConcurrent::run([downloader, url, path, tag] {
        downloader->fetch(url, path, tag);
        delete downloader;
    });
}

}  // namespace

void Download(const QString& url, const QString& path, const QString& tag, const QObject* receiver,
              const char* slot) {
    if (!DownloadBinding::accepts(url)) {
        return;
    }
    auto* downloader = new Downloader(false);
    DownloadBinding::bind(downloader, receiver, slot);
    start(downloader, url, path, tag);
}

void Download(const QString& url, const QString& path, const QString& tag, const QObject* context,
              std::function<void(int, const QString&, const QString&)> done,
              std::function<void(qint64, qint64)> progress) {
    Download(url, path, tag, context, std::move(done), std::move(progress), DownloadLimits());
}

void Download(const QString& url, const QString& path, const QString& tag, const QObject* context,
              std::function<void(int, const QString&, const QString&)> done,
              std::function<void(qint64, qint64)> progress, const DownloadLimits& limits) {
    if (!DownloadBinding::accepts(url)) {
        return;
    }
    // The slot form passes false here; this form passes whether a progress callback was given.
    auto* downloader = new Downloader(static_cast<bool>(progress), limits);
    DownloadBinding::bind(downloader, context, done, progress);
    // The failure callback is copied out of limits so the queued lambda keeps no reference to the
    // caller's object; like the other callbacks, it is connected only when there is a context.
    if (context && limits.failed) {
        const std::function<void()> failed = limits.failed;
        QObject::connect(
            downloader, &Downloader::sig_download_failed, context, [failed] { failed(); },
            Qt::QueuedConnection);
    }
    start(downloader, url, path, tag);
}

void RemoveDownloadLeftovers(const QString& folder, const QString& targetPattern) {
    DownloadFile::removeLeftovers(folder, targetPattern);
}

}  // namespace VEK
