#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QVector>

class QThread;
class QTcpServer;
class QTcpSocket;

// A tiny HTTP/1.1 server on 127.0.0.1 for the vhttp tests, plain or over TLS.
// It runs on a thread of its own, so a test may block or spin its own event
// loop freely. Every answer closes the connection. A plain server greets a
// client that waits for the server to speak first (FTP) and then refuses its
// login, so such a client fails at once instead of waiting.
class TestHttpServer {
public:
    enum class Transport { Plain, Tls };

    struct Response {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray body;
        int delayMs = 0;
        bool silent = false;  // never answer, keep the connection open
        QByteArray contentType = "application/octet-stream";
        // In place of `body`: a body of this many bytes of patternByte(),
        // made as it is sent, with its length announced.
        qint64 streamBytes = 0;
        // In place of `body`: a body of patternByte() without a length, sent
        // for as long as the client reads it.
        bool endless = false;
        // Further header lines, sent as they are.
        QList<QPair<QByteArray, QByteArray>> headers{};
        // With `endless` or `streamBytes`: one byte every trickleMs instead of
        // as fast as the client takes them.
        int trickleMs = 0;
    };

    // The byte at `offset` of a streamed body: 'a' to 'z' over and over.
    static char patternByte(qint64 offset) { return static_cast<char>('a' + offset % 26); }

    // One request as it arrived.
    struct Request {
        QByteArray method;
        QString path;
        QString query;
        QList<QPair<QByteArray, QByteArray>> headers{};  // in the order sent
        QByteArray body;

        QByteArray header(const QByteArray& name) const;
    };

    explicit TestHttpServer(Transport transport = Transport::Plain);
    ~TestHttpServer();

    // Unknown paths are answered with 404.
    void route(const QString& path, const Response& response);
    QString url(const QString& path) const;
    quint16 port() const { return listenPort; }
    int connections() const;
    int requests(const QString& path) const;
    QVector<Request> received(const QString& path) const;

private:
    void accept();
    void serve(QTcpSocket* socket, const Request& request);
    static void stream(QTcpSocket* socket, const Response& response);
    Response lookup(const Request& request);

    const Transport transport;
    QThread* thread;
    QTcpServer* server;
    quint16 listenPort = 0;
    mutable QMutex mutex;
    QHash<QString, Response> routes;
    QHash<QString, QVector<Request>> receivedRequests;
    int connectionCount = 0;
};
