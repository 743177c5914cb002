#include "DownloadTransfer.h"

#include "DownloadFile.h"
#include "NetworkShutdown.h"
#include "NetworkTypes.h"

#include <QDebug>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <atomic>

namespace {

// What the reply may hold unread: the body is taken as it arrives, so this
// only bounds what a slow disk lets pile up.
constexpr qint64 kReadBufferBytes = 1024 * 1024;
constexpr qint64 kChunkBytes = 64 * 1024;

// Why a transfer was ended before its reply did.
enum class Stop { None, TooLarge, NotCreated, NotWritten };

// Slow transfers that run now beside their pool's own threads.
std::atomic<int> slowOutside{0};

// Gives the transfer's place in `pool` back while it is slow, and takes it
// again when the transfer ends.
class PoolPlace {
public:
    explicit PoolPlace(QThreadPool* pool) : pool(pool) {}
    ~PoolPlace() {
        if (released) {
            pool->reserveThread();
            --slowOutside;
        }
    }
    PoolPlace(const PoolPlace&) = delete;
    PoolPlace& operator=(const PoolPlace&) = delete;

    void release() {
        if (!pool || released) {
            return;
        }
        if (++slowOutside > DownloadTransfer::kMaxSlowOutsidePool) {
            --slowOutside;
            return;
        }
        released = true;
        pool->releaseThread();
    }

private:
    QThreadPool* const pool;
    bool released = false;
};

}  // namespace

bool DownloadTransfer::run(const QString& url, const QString& path, int round,
                           const Progress& progress, const Done& done, const DownloadLimits& limits,
                           QThreadPool* pool) {
    if (url.isEmpty()) {
        return false;
    }
    const qint64 maxBytes = limits.maxBytes;
    NetworkTypes::registerOnce();
    const NetworkShutdown::Running running(round);

    // One access manager per transfer: transfers share nothing, not even
    // connections, and each lives on whatever pool thread runs it.
    auto* manager = new QNetworkAccessManager;
    QNetworkRequest request{QUrl(url)};
    // Qt would inflate a compressed body before anything here could count
    // it; asked for the identity coding, it hands over the bytes as they come.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = manager->get(request);
    reply->setReadBufferSize(kReadBufferBytes);

    DownloadFile file(path);
    Stop stop = Stop::None;
    qint64 received = 0;
    const auto stopWith = [&](Stop why) {
        if (stop == Stop::None) {
            stop = why;
            reply->abort();
        }
    };
    const auto isOk = [reply] {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    };
    // Takes what has arrived: kept when the answer is 200, dropped otherwise.
    const auto take = [&] {
        while (stop == Stop::None && reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(kChunkBytes);
            received += chunk.size();
            if (maxBytes > 0 && received > maxBytes) {
                stopWith(Stop::TooLarge);
            } else if (!isOk()) {
                continue;
            } else if (!file.open()) {
                stopWith(Stop::NotCreated);
            } else if (!file.write(chunk)) {
                stopWith(Stop::NotWritten);
            }
        }
    };

    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(kTimeoutMs);
    // Restarted whenever anything arrives.
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(limits.idleTimeoutMs > 0 ? limits.idleTimeoutMs
                                              : DownloadLimits::kIdleTimeoutMs);
    QTimer slow;
    slow.setSingleShot(true);
    slow.setInterval(kSlowAfterMs);
    PoolPlace place(pool);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&idle, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&slow, &QTimer::timeout, [&place] { place.release(); });
    QObject::connect(reply, SIGNAL(error(QNetworkReply::NetworkError)), &loop, SLOT(quit()));
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &idle,
                     static_cast<void (QTimer::*)()>(&QTimer::start));
    QObject::connect(reply, &QNetworkReply::readyRead, &idle,
                     static_cast<void (QTimer::*)()>(&QTimer::start));
    QObject::connect(reply, &QNetworkReply::readyRead, take);
    if (maxBytes > 0) {
        // A body announced as too large is not even begun.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, [&] {
            bool known = false;
            const qint64 length =
                reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known && length > maxBytes) {
                stopWith(Stop::TooLarge);
            }
        });
    }
    if (progress) {
        QObject::connect(reply, &QNetworkReply::downloadProgress,
                         [&progress](qint64 received, qint64 total) { progress(received, total); });
    }

    timer.start();
    idle.start();
    slow.start();
    NetworkShutdown::ins()->run(loop, reply, round);
    const bool timedOut = !timer.isActive() || !idle.isActive();
    timer.stop();
    idle.stop();
    slow.stop();
    bool written = false;
    if (stop == Stop::None && !timedOut && reply->error() == QNetworkReply::NoError) {
        take();
    }

    switch (stop) {
        case Stop::TooLarge:
            qInfo() << "download -- " << url << ", body larger than" << maxBytes << "bytes.";
            break;
        case Stop::NotCreated:
            qInfo() << "download -- " << url << ", local file can not be created.";
            break;
        case Stop::NotWritten:
            // A short file must not be reported as a finished download.
            qInfo() << "download -- " << url << ", local file can not be written.";
            break;
        case Stop::None:
            if (timedOut) {
                qInfo() << "download -- " << url << " time out";
            } else if (reply->error() != QNetworkReply::NoError) {
                qInfo() << "download -- " << url << ", error: " << reply->errorString();
            } else if (!isOk()) {
                qInfo() << "download -- " << url << ", server returned invalid response: "
                        << reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            } else {
                switch (file.commit()) {
                    case DownloadFile::Result::NotCreated:
                        qInfo() << "download -- " << url << ", local file can not be created.";
                        break;
                    case DownloadFile::Result::NotWritten:
                        qInfo() << "download -- " << url << ", local file can not be written.";
                        break;
                    case DownloadFile::Result::Written:
                        written = true;
                        done();
                        break;
                }
            }
            break;
    }

    // Closing a reply that already reported an error, but has not finished,
    // would make it report a second one; deleting it ends it just the same.
    if (reply->error() == QNetworkReply::NoError) {
        reply->close();
    }
    delete reply;
    delete manager;
    return written;
}
