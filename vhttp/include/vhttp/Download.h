#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include <vhttp/vhttp_export.h>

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

// The callback form for a file of bounded size: a body of more than `maxBytes`
// bytes (as announced, or as it arrives) ends the download there, which then
// fails like any other: nothing is reported and the target stays as it was.
VHTTP_EXPORT void Download(const QString& url, const QString& path, const QString& tag,
                           const QObject* context,
                           std::function<void(int, const QString&, const QString&)> done,
                           std::function<void(qint64, qint64)> progress, qint64 maxBytes);

}  // namespace VEK
