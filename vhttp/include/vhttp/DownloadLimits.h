#pragma once

#include <QtGlobal>

#include <functional>

class QThreadPool;

// What a caller may ask of a download beyond the common rule, and how long a
// transfer may stand still.
struct DownloadLimits {
    // A transfer that has received nothing for this long ends as a time-out;
    // one that keeps moving may take the whole hour.
    static constexpr int kIdleTimeoutMs = 60000;

    // A body of more bytes (as announced, or as it arrives on the wire) ends
    // the download there, as a failed one; 0: no bound.
    qint64 maxBytes = 0;
    // In place of kIdleTimeoutMs when above 0.
    int idleTimeoutMs = 0;
    // Called on the caller's thread when the download ended without a file;
    // nothing else is reported then.
    std::function<void()> failed;
};
