#include "DownloadTransfer.h"

#include "NetworkShutdown.h"
#include "NetworkTypes.h"

#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

namespace {

enum class WriteResult { Written, NotCreated, NotWritten };

// Writes `data` as the file `path`. A regular file (or a new one) is written
// to a temporary file beside it that replaces it only when the whole of
// `data` is on disk, so a failed write leaves the old file, or none. Anything
// else at that name (a device, a pipe) is written in place: it cannot be
// replaced, and holds no file to leave half written.
WriteResult writeWhole(const QString& path, const QByteArray& data) {
    const QFileInfo target(path);
    if (target.exists() && !target.isFile()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return WriteResult::NotCreated;
        }
        const bool whole = file.write(data) == data.size() && file.flush();
        return whole ? WriteResult::Written : WriteResult::NotWritten;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return WriteResult::NotCreated;
    }
    // The flush is checked here: a write that fails only as the buffer goes
    // out at commit would not stop the commit.
    if (file.write(data) != data.size() || !file.flush()) {
        file.cancelWriting();
    }
    // Removes the temporary file when anything failed.
    return file.commit() ? WriteResult::Written : WriteResult::NotWritten;
}

}  // namespace

void DownloadTransfer::run(const QString& url, const QString& path, int round,
                           const Progress& progress, const Done& done) {
    if (url.isEmpty()) {
        return;
    }
    NetworkTypes::registerOnce();
    const NetworkShutdown::Running running(round);

    // One access manager per transfer: transfers share nothing, not even
    // connections, and each lives on whatever pool thread runs it.
    auto* manager = new QNetworkAccessManager;
    QNetworkRequest request{QUrl(url)};
    QByteArray buffer;
    QNetworkReply* reply = manager->get(request);

    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(kTimeoutMs);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, SIGNAL(error(QNetworkReply::NetworkError)), &loop, SLOT(quit()));
    QObject::connect(reply, &QNetworkReply::readyRead,
                     [&buffer, reply] { buffer.append(reply->readAll()); });
    if (progress) {
        QObject::connect(reply, &QNetworkReply::downloadProgress,
                         [&progress](qint64 received, qint64 total) { progress(received, total); });
    }

    timer.start();
    NetworkShutdown::ins()->run(loop, reply, round);

    if (!timer.isActive()) {
        qInfo() << "download -- " << url << " time out";
    } else {
        timer.stop();
        if (reply->error() != QNetworkReply::NoError) {
            qInfo() << "download -- " << url << ", error: " << reply->errorString();
        } else {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status == 200) {
                buffer.append(reply->readAll());
                switch (writeWhole(path, buffer)) {
                    case WriteResult::NotCreated:
                        qInfo() << "download -- " << url << ", local file can not be created.";
                        break;
                    case WriteResult::NotWritten:
                        // A short file must not be reported as a finished download.
                        qInfo() << "download -- " << url << ", local file can not be written.";
                        break;
                    case WriteResult::Written:
                        done();
                        break;
                }
            } else {
                qInfo() << "download -- " << url << ", server returned invalid response: "
                        << reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            }
        }
    }

    // Closing a reply that already reported an error, but has not finished,
    // would make it report a second one; deleting it ends it just the same.
    if (reply->error() == QNetworkReply::NoError) {
        reply->close();
    }
    delete reply;
    delete manager;
}
