#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

#include "DownloadLimits.h"

class QThreadPool;

// The one transfer rule behind every download: a single GET with a one-hour
// time-out, whose body becomes the target file only when the server answers
// 200. The body goes to a file as it arrives (DownloadFile), never whole in
// memory, and is asked for as it is stored on the server (no content coding),
// so that what is counted is what arrives on the wire. A transfer that
// receives nothing for a while (DownloadLimits::kIdleTimeoutMs) ends as a
// time-out. Runs on the calling (worker) thread, with an event loop of its
// own, and returns when the transfer has ended.
class DownloadTransfer {
public:
    using Progress = std::function<void(qint64 bytesReceived, qint64 bytesTotal)>;
    using Done = std::function<void()>;

    static constexpr int kTimeoutMs = 3600000;
    // A transfer still running after this long counts as slow: it gives its
    // place in a shared pool back (below).
    static constexpr int kSlowAfterMs = 2000;
    // How many slow transfers of the process may run beside a shared pool's
    // own threads at once; further slow ones keep their place.
    static constexpr int kMaxSlowOutsidePool = 64;

    // `progress` may be empty: then the reply's progress is not followed at all.
    // `done` is called once the file at `path` holds the whole body; a
    // failed download leaves the target as it was. `round` is the shut-down
    // round the download was made in (NetworkShutdown): a download still
    // running at shut-down is aborted and, like any failed download, reports
    // nothing. `limits` bounds the body and the idle time. With `pool`, the
    // pool whose thread runs the transfer, a slow transfer lets the pool start
    // another job in its place, so that slow hosts cannot hold every thread.
    // True when the file was written.
    static bool run(const QString& url, const QString& path, int round, const Progress& progress,
                    const Done& done, const DownloadLimits& limits = DownloadLimits(),
                    QThreadPool* pool = nullptr);
};
