#include "DownloadTransfer.h"

#include "NetworkTypes.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <mutex>

namespace {

// Set once the application is about to end. The application then waits for
// the pool's transfers, and a transfer that went on waiting for its answer
// would wait for ever: without the application no event reaches it any more.
std::atomic<bool> ending{false};

}  // namespace

void DownloadTransfer::run(const QString& url, const QString& path, const Progress& progress,
                           const Done& done) {
    if (url.isEmpty()) {
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        return;
    }
    static std::once_flag watching;
    std::call_once(watching, [app] {
        QObject::connect(app, &QCoreApplication::aboutToQuit, [] { ending.store(true); });
    });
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
    bool over = false;
    // A failed reply reports its error and then finishes as well.
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&over] { over = true; });
    QObject::connect(&timer, &QTimer::timeout, &loop, [&over] { over = true; });
    // Called on the thread that ends the application, which then no longer
    // runs this transfer's events: the flag is read after each wake-up.
    QObject::connect(
        app, &QCoreApplication::aboutToQuit, &loop,
        [&loop] {
            ending.store(true);
            loop.wakeUp();
        },
        Qt::DirectConnection);
    QObject::connect(reply, &QNetworkReply::readyRead,
                     [&buffer, reply] { buffer.append(reply->readAll()); });
    if (progress) {
        QObject::connect(reply, &QNetworkReply::downloadProgress,
                         [&progress](qint64 received, qint64 total) { progress(received, total); });
    }

    timer.start();
    // A reply that ended before the loop could start would never wake it.
    while (!over && !reply->isFinished() && !ending.load()) {
        loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
    }

    if (ending.load() && !over && !reply->isFinished()) {
        // Given up: the application ends.
    } else if (!timer.isActive()) {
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
