#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

class QThread;
class QTcpServer;

// A small HTTP server on 127.0.0.1, on a thread of its own, serving HTML
// pages; a page may be answered late. Unknown paths get a 404 page.
class PageServer {
public:
    PageServer();
    ~PageServer();

    void page(const QString& path, const QByteArray& html, int delayMs = 0);
    QString url(const QString& path) const;
    // A loopback port on which nothing listens.
    static quint16 closedPort();

private:
    struct Page {
        QByteArray html;
        int delayMs = 0;
    };

    void accept();
    Page lookup(const QByteArray& path);

    QThread* thread;
    QTcpServer* server;
    quint16 port = 0;
    QMutex mutex;
    QHash<QString, Page> pages;
};
