#include "PageServer.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <memory>

PageServer::PageServer() : thread(new QThread), server(new QTcpServer) {
    server->moveToThread(thread);
    thread->start();
    QMetaObject::invokeMethod(
        server,
        [this] {
            QObject::connect(server, &QTcpServer::newConnection, server, [this] { accept(); });
            server->listen(QHostAddress::LocalHost, 0);
            port = server->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

PageServer::~PageServer() {
    QMetaObject::invokeMethod(
        server, [this] { delete server; }, Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
    delete thread;
}

void PageServer::page(const QString& path, const QByteArray& html, int delayMs) {
    QMutexLocker lock(&mutex);
    pages.insert(path, Page{html, delayMs});
}

QString PageServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
}

quint16 PageServer::closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 free = probe.serverPort();
    probe.close();
    return free;
}

PageServer::Page PageServer::lookup(const QByteArray& path) {
    QMutexLocker lock(&mutex);
    return pages.value(QString::fromUtf8(path),
                       Page{"<html><head><title>Not Found</title></head></html>", 0});
}

void PageServer::accept() {
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        auto received = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            const bool complete = received->contains("\r\n\r\n");
            received->append(socket->readAll());
            if (complete || !received->contains("\r\n\r\n")) {
                return;
            }
            const QList<QByteArray> requestLine =
                received->left(received->indexOf("\r\n")).split(' ');
            const Page page = lookup(requestLine.size() > 1 ? requestLine[1] : QByteArray());
            QTimer::singleShot(page.delayMs, socket, [socket, page] {
                QByteArray head = "HTTP/1.1 200 OK\r\n";
                head += "Content-Type: text/html; charset=utf-8\r\n";
                head += "Content-Length: " + QByteArray::number(page.html.size()) + "\r\n";
                head += "Connection: close\r\n\r\n";
                socket->write(head + page.html);
                socket->disconnectFromHost();
            });
        });
    }
}
