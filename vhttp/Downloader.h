#pragma once

#include "VHttp.h"

namespace VEK {

// The signal source of one VEK::Download call. It follows the transfer's
// progress only when the caller asked for progress, and bounds the body only
// when the caller gave a bound (`maxBytes` above 0).
class Downloader : public VHttp {
    Q_OBJECT
public:
    explicit Downloader(bool reportProgress, qint64 maxBytes = 0);

    // Runs the transfer on the calling thread, emitting this object's signals.
    void fetch(const QString& url, const QString& path, const QString& tag);

private:
    const bool reportProgress;
    const qint64 maxBytes;
    // The shut-down round the download was made in (NetworkShutdown).
    const int round;
};

}  // namespace VEK
