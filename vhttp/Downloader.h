#pragma once

#include "VHttp.h"

namespace VEK {

// The signal source of one VEK::Download call. It follows the transfer's
// progress only when the caller asked for progress.
class Downloader : public VHttp {
    Q_OBJECT
public:
    explicit Downloader(bool reportProgress);

    // Runs the transfer on the calling thread, emitting this object's signals.
    void fetch(const QString& url, const QString& path, const QString& tag);

private:
    const bool reportProgress;
    // The shut-down round the download was made in (NetworkShutdown).
    const int round;
};

}  // namespace VEK
