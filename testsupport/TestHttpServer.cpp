#include "TestHttpServer.h"

#include "TestTlsServer.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

constexpr int kIdleMs = 100;

// Parses what has arrived so far; false while the request is incomplete.
bool parse(const QByteArray& data, TestHttpServer::Request* request) {
    const int headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return false;
    }
    const QList<QByteArray> lines = data.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request->method = requestLine.value(0);
    const QByteArray target = requestLine.value(1);
    const int question = target.indexOf('?');
    request->path = QString::fromUtf8(question < 0 ? target : target.left(question));
    request->query = question < 0 ? QString() : QString::fromUtf8(target.mid(question + 1));
    request->headers.clear();
    int length = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon < 0) {
            continue;
        }
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request->headers << qMakePair(name, value);
        if (name.toLower() == "content-length") {
            length = value.toInt();
        }
    }
    const int bodyStart = headEnd + 4;
    if (data.size() < bodyStart + length) {
        return false;
    }
    request->body = data.mid(bodyStart, length);
    return true;
}

QByteArray extraHeaders(const TestHttpServer::Response& response) {
    QByteArray lines;
    for (const auto& header : response.headers) {
        lines += header.first + ": " + header.second + "\r\n";
    }
    return lines;
}

// One byte of the body every trickleMs, until it is all sent or the client
// goes away.
void trickle(QTcpSocket* socket, const TestHttpServer::Response& response) {
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qint64>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, response, sent] {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        if (!response.endless && *sent >= response.streamBytes) {
            socket->disconnectFromHost();
            return;
        }
        const char byte = TestHttpServer::patternByte(*sent);
        socket->write(&byte, 1);
        ++*sent;
    });
    timer->start(response.trickleMs);
}

}  // namespace

QByteArray TestHttpServer::Request::header(const QByteArray& name) const {
    for (const auto& pair : headers) {
        if (pair.first.toLower() == name.toLower()) {
            return pair.second;
        }
    }
    return QByteArray();
}

TestHttpServer::TestHttpServer(Transport transport)
    : transport(transport),
      thread(new QThread),
      server(transport == Transport::Tls ? new TestTlsServer : new QTcpServer) {
    server->moveToThread(thread);
    thread->start();
    QMetaObject::invokeMethod(
        server,
        [this] {
            QObject::connect(server, &QTcpServer::newConnection, server, [this] { accept(); });
            server->listen(QHostAddress::LocalHost, 0);
            listenPort = server->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

TestHttpServer::~TestHttpServer() {
    QMetaObject::invokeMethod(
        server, [this] { delete server; }, Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
    delete thread;
}

void TestHttpServer::route(const QString& path, const Response& response) {
    QMutexLocker lock(&mutex);
    routes.insert(path, response);
}

QString TestHttpServer::url(const QString& path) const {
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(transport == Transport::Tls ? "https" : "http")
        .arg(listenPort)
        .arg(path);
}

int TestHttpServer::connections() const {
    QMutexLocker lock(&mutex);
    return connectionCount;
}

int TestHttpServer::requests(const QString& path) const {
    QMutexLocker lock(&mutex);
    return receivedRequests.value(path).size();
}

QVector<TestHttpServer::Request> TestHttpServer::received(const QString& path) const {
    QMutexLocker lock(&mutex);
    return receivedRequests.value(path);
}

TestHttpServer::Response TestHttpServer::lookup(const Request& request) {
    QMutexLocker lock(&mutex);
    receivedRequests[request.path] << request;
    Response missing;
    missing.status = 404;
    missing.reason = "Not Found";
    missing.body = "no such file";
    return routes.value(request.path, missing);
}

void TestHttpServer::accept() {
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        {
            QMutexLocker lock(&mutex);
            ++connectionCount;
        }
        auto received = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (transport == Transport::Plain) {
            QTimer::singleShot(kIdleMs, socket, [socket, received] {
                if (received->isEmpty()) {
                    socket->write("220 test server\r\n");
                }
            });
        }
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
                         [this, socket, received, answered] {
                             received->append(socket->readAll());
                             if (received->startsWith("USER ")) {
                                 socket->write("530 Not logged in.\r\n");
                                 socket->disconnectFromHost();
                                 return;
                             }
                             Request request;
                             if (*answered || !parse(*received, &request)) {
                                 return;
                             }
                             *answered = true;
                             serve(socket, request);
                         });
    }
}

void TestHttpServer::serve(QTcpSocket* socket, const Request& request) {
    const Response response = lookup(request);
    if (response.silent) {
        return;
    }
    QTimer::singleShot(response.delayMs, socket, [socket, response] {
        if (response.streamBytes > 0 || response.endless) {
            stream(socket, response);
            return;
        }
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
        head += "Content-Type: " + response.contentType + "\r\n";
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        head += extraHeaders(response);
        head += "Connection: close\r\n\r\n";
        socket->write(head + response.body);
        socket->disconnectFromHost();
    });
}

void TestHttpServer::stream(QTcpSocket* socket, const Response& response) {
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    if (!response.endless) {
        head += "Content-Length: " + QByteArray::number(response.streamBytes) + "\r\n";
    }
    head += extraHeaders(response);
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    if (response.trickleMs > 0) {
        trickle(socket, response);
        return;
    }
    // A whole number of patterns, so that every chunk starts with 'a'.
    QByteArray chunk(26 * 2048, '\0');
    for (int i = 0; i < chunk.size(); ++i) {
        chunk[i] = patternByte(i);
    }
    auto left = std::make_shared<qint64>(response.endless ? -1 : response.streamBytes);
    // Keeps a little queued and adds more as it goes out; a client that goes
    // away ends it.
    auto pump = [socket, chunk, left] {
        while (*left != 0 && socket->state() == QAbstractSocket::ConnectedState &&
               socket->bytesToWrite() < 4 * chunk.size()) {
            const qint64 size = *left < 0 ? chunk.size() : qMin<qint64>(*left, chunk.size());
            socket->write(chunk.constData(), size);
            if (*left > 0) {
                *left -= size;
            }
        }
        if (*left == 0 && socket->state() == QAbstractSocket::ConnectedState) {
            socket->disconnectFromHost();
        }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    pump();
}
