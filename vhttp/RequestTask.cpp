#include "RequestTask.h"

#include <jsonread/JsonReader.h>
#include "CATMonitor.h"
#include "NetworkShutdown.h"
#include "NetworkTypes.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

RequestTask::RequestTask(int method, const QString& url, const Headers& headers,
                         const QByteArray& body, const QObject* receiver)
    : method(method),
      url(url),
      headers(headers),
      body(body),
      receiverGone(std::make_shared<std::atomic<bool>>(false)),
      round(NetworkShutdown::ins()->round()) {
    setAutoDelete(true);
    followReceiver(receiver);
}

RequestTask::RequestTask(int method, const QString& url, const Headers& headers,
                         const QByteArray& body, const QObject* receiver, const char* slot)
    : RequestTask(method, url, headers, body, receiver) {
    // Without a receiver or a slot there is nothing to deliver to; Qt would
    // only refuse the connection with a warning.
    if (receiver && slot) {
        connect(this, SIGNAL(http_reply(int, const QByteArray&)), receiver, slot,
                Qt::AutoConnection);
    }
}

RequestTask::RequestTask(int method, const QString& url, const Headers& headers,
                         const QByteArray& body, const QObject* receiver, Callback callback)
    : RequestTask(method, url, headers, body, receiver) {
    if (receiver && callback) {
        connect(
            this, &RequestTask::http_reply, receiver,
            [callback](int code, const QByteArray& response) { callback(code, response); },
            Qt::AutoConnection);
    }
}

void RequestTask::followReceiver(const QObject* receiver) {
    if (!receiver) {
        return;
    }
    connect(receiver, &QObject::destroyed, this, [gone = receiverGone] { *gone = true; });
}

void RequestTask::run() {
    // Nobody is left to hear the answer: do not ask.
    if (*receiverGone) {
        return;
    }
    NetworkTypes::registerOnce();
    const NetworkShutdown::Running running(round);

    // One access manager per request: requests share nothing, and each lives
    // on whatever pool thread runs it.
    auto* manager = new QNetworkAccessManager;
    QNetworkRequest request{QUrl(url)};
    for (const auto& header : headers) {
        request.setRawHeader(header.first, header.second);
    }
    qInfo() << "request -- " << url << "\nbody:" << jsonread::JsonReader().object(body) << "\r\n";

    QElapsedTimer stopwatch;
    stopwatch.start();
    QNetworkReply* reply = method == Post ? manager->post(request, body) : manager->get(request);

    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer this long may fire up to half a second early.
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(kTimeoutMs);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(reply, SIGNAL(error(QNetworkReply::NetworkError)), &loop, SLOT(quit()));
    timer.start();
    NetworkShutdown::ins()->run(loop, reply, round);

    int code = kFailed;
    QByteArray response;
    CATMonitor* monitor = CATMonitor::GetInstance();
    if (!timer.isActive()) {
        code = kTimedOut;
        qInfo() << "response -- " << url << " time out\r\n";
        monitor->addRecord(url, 0, -1001, body, QByteArray(),
                           static_cast<int>(stopwatch.elapsed()));
    } else {
        timer.stop();
        const QNetworkReply::NetworkError error = reply->error();
        if (error != QNetworkReply::NoError) {
            qInfo() << "response -- " << url << ", error: " << static_cast<int>(error) << ", "
                    << reply->errorString() << "\r\n";
            monitor->addRecord(url, static_cast<int>(error), 0, body, QByteArray(),
                               static_cast<int>(stopwatch.elapsed()));
        } else {
            code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            response = reply->readAll();
            qInfo() << "response -- " << url
                    << "\r\n reply: " << jsonread::JsonReader().object(response) << "\r\n";
            monitor->addRecord(url, 0, code, body, response, static_cast<int>(stopwatch.elapsed()));
        }
    }

    emit http_reply(code, response);

    // Closing a reply that already reported an error, but has not finished,
    // would make it report a second one; deleting it ends it just the same.
    if (reply->error() == QNetworkReply::NoError) {
        reply->close();
    }
    delete reply;
    delete manager;
}
