/*
 * Collects one record per network request from any thread and, every 15 seconds on a worker thread
 * of its own, sends what has gathered as one gzip body to the broker host. addRecord and initCAT
 * only touch shared state under the mutex, while batch empties the queue under it and then formats
 * and uploads outside it, so callers never wait on the network. The worker thread owns the timer
 * and the access manager and tears them down itself as it finishes.
 */
#include "CATMonitor.h"

#include "NetworkTypes.h"

#include <QDateTime>
#include <QDebug>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <zlib.h>

#ifndef VHTTP_CAT_BROKER
#define VHTTP_CAT_BROKER "cat-broker.invalid"
#endif

namespace {

constexpr int kBatchIntervalMs = 15000;
constexpr int kChunk = 4096;

QString brokerHost() {
    const QString configured = qEnvironmentVariable("CORVALA_CAT_BROKER");
    return configured.isEmpty() ? QStringLiteral(VHTTP_CAT_BROKER) : configured;
}

// gzip (deflate inside a gzip wrapper) at the default level. A stream that
// cannot be set up yields an empty body, which is still sent.
QByteArray gzip(const QByteArray& text) {
    z_stream stream{};
    // A window-bits value of 31 (15 plus 16) makes zlib write a gzip header and trailer instead of
    // a raw zlib stream.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        return QByteArray();
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData()));
    stream.avail_in = static_cast<uInt>(text.size());
    QByteArray compressed;
    char chunk[kChunk];
    int result;
    // With Z_FINISH, deflate returns Z_OK while it still has output to give, so each pass appends
    // what filled the 4096-byte chunk; the loop ends on Z_STREAM_END or on any error.
    do {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = kChunk;
        result = deflate(&stream, Z_FINISH);
        compressed.append(chunk, kChunk - static_cast<int>(stream.avail_out));
    } while (result == Z_OK);
    deflateEnd(&stream);
    return compressed;
}

}  // namespace

CATMonitor* CATMonitor::GetInstance() {
    static CATMonitor instance;
    return &instance;
}

CATMonitor::CATMonitor() : thread(new QThread), timer(new QTimer) {
    NetworkTypes::registerOnce();
    // It is made without a parent so it can move to the worker thread, where every post and every
    // reply is handled.
    manager = new QNetworkAccessManager;
    manager->moveToThread(thread);
    timer->setInterval(kBatchIntervalMs);
    timer->moveToThread(thread);
    // With the timer as context, the lambda runs on the worker thread, so batch and upload use the
    // manager on the thread that owns it.
    connect(timer, &QTimer::timeout, timer, [this] { batch(); });
    connect(thread, SIGNAL(started()), timer, SLOT(start()));
    // The timer and the access manager belong to the thread: stop and delete
    // them there, as it ends, not from whichever thread destroys the monitor.
    connect(
        thread, &QThread::finished, timer,
        [this] {
            timer->stop();
            delete manager;
            manager = nullptr;
        },
        Qt::DirectConnection);
    thread->start();
}

CATMonitor::~CATMonitor() {
    // The finished handler has deleted the manager by the time wait returns, and only then may the
    // timer and thread be deleted here.
    thread->exit(0);
    thread->wait();
    delete timer;
    delete thread;
}

// These values are read at each batch, not when a record is added, so records queued before this
// call are sent with whatever is set at send time.
void CATMonitor::initCAT(QString unionId, QString version) {
    std::lock_guard<std::mutex> guard(lock);
    this->unionId = unionId;
    this->version = version;
}

void CATMonitor::addRecord(const QString& url, int error, int status, const QByteArray& request,
                           const QByteArray& response, int elapsed) {
    CatRecord record{url,    QDateTime::currentMSecsSinceEpoch(), error, status, request, response,
                     elapsed};
    std::lock_guard<std::mutex> guard(lock);
    records.push_back(std::move(record));
}

void CATMonitor::batch() {
    std::deque<CatRecord> taken;
    QString batchUnionId;
    QString batchVersion;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (records.empty()) {
            return;
        }
        // Swapping leaves an empty queue for new records, and copying unionId and version under
        // the same lock keeps one batch from mixing two settings.
        taken.swap(records);
        batchUnionId = unionId;
        batchVersion = version;
    }
    QString text;
    for (const CatRecord& record : taken) {
        text += record.line(batchVersion);
        text += QLatin1Char('\n');
    }
    upload(batchUnionId, gzip(text.toLocal8Bit()));
}

void CATMonitor::upload(const QString& unionId, const QByteArray& body) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("v"), QStringLiteral("5"));
    query.addQueryItem(QStringLiteral("unionId"), unionId);
    query.addQueryItem(QStringLiteral("p"), QStringLiteral("1"));
    QUrl url(QStringLiteral("https://") + brokerHost());
    url.setPath(QStringLiteral("/broker-service/commandbatch"));
    url.setQuery(query);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    // batch calls this on the worker thread, the manager's own; the reply has no parent and is
    // freed by the lambda below once it finishes.
    QNetworkReply* reply = manager->post(request, body);
    connect(reply, &QNetworkReply::finished, reply, [reply] {
        if (reply->error() != QNetworkReply::NoError) {
            qInfo() << "CAT Report Net Error:"
                    << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(
                           reply->error());
        } else {
            // The broker's answer carries nothing the client acts on.
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            reply->readAll();
        }
        reply->close();
        reply->deleteLater();
    });
}
