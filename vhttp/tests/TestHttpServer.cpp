/*
 * Serves canned HTTP answers from a QTcpServer on its own thread. Each accepted socket buffers
 * input until the headers end, counts the path through lookup, and answers once after that route's
 * delay before closing. Routes and counters share one mutex because tests read and change them
 * from their own thread.
 */
#include "TestHttpServer.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {
// A socket that has sent nothing after this long is taken for a client waiting for the server to
// speak first.
constexpr int kIdleMs = 100;
}

TestHttpServer::TestHttpServer() : thread(new QThread), server(new QTcpServer) {
    server->moveToThread(thread);
    thread->start();
    // Blocking, so listenPort is set before the constructor returns; port 0 lets the system pick a
    // free port.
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
    // The server is deleted on its own thread, taking its child sockets with it; only then may the
    // thread quit.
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
    return QStringLiteral("http://127.0.0.1:%1%2").arg(listenPort).arg(path);
}

int TestHttpServer::connections() const {
    QMutexLocker lock(&mutex);
    return connectionCount;
}

int TestHttpServer::requests(const QString& path) const {
    QMutexLocker lock(&mutex);
    return requestCounts.value(path);
}

TestHttpServer::Response TestHttpServer::lookup(const QString& path) {
    QMutexLocker lock(&mutex);
    // Counted before matching, so unknown paths are counted too.
    ++requestCounts[path];
    Response missing;
    missing.status = 404;
    missing.reason = "Not Found";
    missing.body = "no such file";
    return routes.value(path, missing);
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
        QTimer::singleShot(kIdleMs, socket, [socket, received] {
            if (received->isEmpty()) {
                socket->write("220 test server\r\n");
            }
        });
        QObject::connect(
            socket, &QTcpSocket::readyRead, socket, [this, socket, received, answered] {
                received->append(socket->readAll());
                // A client answering the greeting with USER is refused, so it fails at once.
                if (received->startsWith("USER ")) {
                    socket->write("530 Not logged in.\r\n");
                    socket->disconnectFromHost();
                    return;
                }
                // Answer only once, and only after the blank line that ends the headers.
                if (*answered || !received->contains("\r\n\r\n")) {
                    return;
                }
                *answered = true;
                // "GET /slow HTTP/1.1" gives token 1 "/slow"; a one-token line gives an empty
                // path, answered with 404.
                const QList<QByteArray> requestLine =
                    received->left(received->indexOf("\r\n")).split(' ');
                const Response response =
                    lookup(requestLine.size() > 1 ? QString::fromUtf8(requestLine[1]) : QString());
                // The timer dies with the socket, so a client that closes first gets no delayed
                // answer.
                QTimer::singleShot(response.delayMs, socket, [socket, response] {
                    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                                      response.reason + "\r\n";
                    head += "Content-Type: application/octet-stream\r\n";
                    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
                    head += "Connection: close\r\n\r\n";
                    socket->write(head + response.body);
                    socket->disconnectFromHost();
                });
            });
    }
}
