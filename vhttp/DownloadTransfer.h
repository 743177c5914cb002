#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// The one transfer rule behind every download: a single GET with a one-hour
// time-out, whose body becomes the target file only when the server answers
// 200. The body goes to a file as it arrives (DownloadFile), never whole in
// memory. Runs on the calling (worker) thread, with an event loop of its own,
// and returns when the transfer has ended.
class DownloadTransfer {
public:
    using Progress = std::function<void(qint64 bytesReceived, qint64 bytesTotal)>;
    using Done = std::function<void()>;

    static constexpr int kTimeoutMs = 3600000;

    // `progress` may be empty: then the reply's progress is not followed at all.
    // `done` is called once the file at `path` holds the whole body; a
    // failed download leaves the target as it was. `round` is the shut-down
    // round the download was made in (NetworkShutdown): a download still
    // running at shut-down is aborted and, like any failed download, reports
    // nothing. With `maxBytes` above 0 a body (announced or received) of more
    // bytes stops the download there, as a failed one.
    static void run(const QString& url, const QString& path, int round, const Progress& progress,
                    const Done& done, qint64 maxBytes = 0);
};
