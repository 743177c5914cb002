#include "DownloadTransfer.h"

#include "NetworkTypes.h"

#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

void DownloadTransfer::run(const QString& url, const QString& path, const Progress& progress,
                           const Done& done) {
    if (url.isEmpty()) {
        return;
    }
    NetworkTypes::registerOnce();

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
    // A reply that ended before the loop could start would never wake it.
    if (!reply->isFinished()) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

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
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                    qInfo() << "download -- " << url << ", local file can not be created.";
                } else if (file.write(buffer) != buffer.size() || !file.flush()) {
                    // A short file must not be reported as a finished download.
                    file.close();
                    qInfo() << "download -- " << url << ", local file can not be written.";
                } else {
                    file.close();
                    done();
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
