#pragma once

#include <vhttp/DownloadLimits.h>
#include <vhttp/vhttp_export.h>
#include <QObject>
#include <QString>

#include <functional>

namespace VEK {

// Downloads `url` into the file `path` on Qt's global thread pool and reports
// (200, tag, path) to the caller's thread when the file is written. A URL that
// does not contain "http" is ignored; a failed download reports nothing.

// Slot form: `slot` takes (int, const QString&, const QString&); no progress.
VHTTP_EXPORT void Download(const QString& url, const QString& path, const QString& tag,
                           const QObject* receiver, const char* slot);

// Callback form: the callbacks run on the thread of `context`; without a
// context the file is still downloaded but nothing is called.
VHTTP_EXPORT void Download(const QString& url, const QString& path, const QString& tag,
                           const QObject* context,
                           std::function<void(int, const QString&, const QString&)> done,
                           std::function<void(qint64, qint64)> progress);

// The callback form with the caller's limits (DownloadLimits): a bound on the
// body, and a call when the download fails.
VHTTP_EXPORT void Download(const QString& url, const QString& path, const QString& tag,
                           const QObject* context,
                           std::function<void(int, const QString&, const QString&)> done,
                           std::function<void(qint64, qint64)> progress,
                           const DownloadLimits& limits);

// Removes what downloads of a killed process left in `folder` (beside targets
// whose names match `targetPattern`, a regular expression) and in the
// system's temporary folder: only plain files of this user, made before this
// process began and held by no process, so that no running download loses
// its file.
VHTTP_EXPORT void RemoveDownloadLeftovers(const QString& folder, const QString& targetPattern);

}  // namespace VEK
