#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

class QThread;
class QTcpServer;

// A tiny HTTP/1.1 server on 127.0.0.1 for the download tests. It runs on a
// thread of its own, so a test may block or spin its own event loop freely.
// Every answer closes the connection. A client that waits for the server to
// speak first (FTP) is greeted and then refused its login, so it fails at once
// instead of waiting.
class TestHttpServer {
public:
    struct Response {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray body;
        int delayMs = 0;
    };

    TestHttpServer();
    ~TestHttpServer();

    // Unknown paths are answered with 404.
    void route(const QString& path, const Response& response);
    QString url(const QString& path) const;
    quint16 port() const { return listenPort; }
    int connections() const;
    int requests(const QString& path) const;

private:
    void accept();
    Response lookup(const QString& path);

    QThread* thread;
    QTcpServer* server;
    quint16 listenPort = 0;
    mutable QMutex mutex;
    QHash<QString, Response> routes;
    QHash<QString, int> requestCounts;
    int connectionCount = 0;
};
