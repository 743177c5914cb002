#pragma once

#include <QObject>
#include <QString>

#include <functional>

// How a download's signals reach its caller. Every delivery is queued, so the
// receiver's slot or the callbacks run on the receiver's (context's) thread,
// never on the worker that emits.
struct DownloadBinding {
    using Done = std::function<void(int, const QString&, const QString&)>;
    using Progress = std::function<void(qint64, qint64)>;

    // Slot form: the result only, and only when both receiver and slot are given.
    template <typename Source>
    static void bind(Source* source, const QObject* receiver, const char* slot) {
        if (receiver && slot) {
            QObject::connect(source, SIGNAL(sig_download(int, const QString&, const QString&)),
                             receiver, slot, Qt::QueuedConnection);
        }
    }

    // Callback form: nothing at all without a context object.
    template <typename Source>
    static void bind(Source* source, const QObject* context, const Done& done,
                     const Progress& progress) {
        if (!context) {
            return;
        }
        if (done) {
            QObject::connect(
                source, &Source::sig_download, context,
                [done](int code, const QString& tag, const QString& path) {
                    done(code, tag, path);
                },
                Qt::QueuedConnection);
        }
        if (progress) {
            QObject::connect(
                source, &Source::sig_download_progress, context,
                [progress](qint64 received, qint64 total) { progress(received, total); },
                Qt::QueuedConnection);
        }
    }

    // A download starts only for a URL that contains "http" somewhere.
    static bool accepts(const QString& url) { return url.contains(QLatin1String("http")); }
};
