#pragma once

#include "DownloadLimits.h"
#include "VHttp.h"

namespace VEK {

// The signal source of one VEK::Download call. It follows the transfer's
// progress only when the caller asked for progress, and keeps to the caller's
// limits.
class Downloader : public VHttp {
    Q_OBJECT
public:
    explicit Downloader(bool reportProgress, const DownloadLimits& limits = DownloadLimits());

    // Runs the transfer on the calling thread, emitting this object's signals.
    void fetch(const QString& url, const QString& path, const QString& tag);

signals:
    // The download ended without a file (sig_download is not emitted then).
    void sig_download_failed();

private:
    const bool reportProgress;
    const DownloadLimits limits;
    // The shut-down round the download was made in (NetworkShutdown).
    const int round;
};

}  // namespace VEK
