#pragma once

#include <QByteArray>
#include <QString>

#include "TestHttpServer.h"

// HTML pages for the browser tests, served by the loopback test server; a page
// may be answered late, or with another HTTP status.
class PageServer {
public:
    void page(const QString& path, const QByteArray& html, int delayMs = 0, int status = 200);
    QString url(const QString& path) const { return http.url(path); }
    // A loopback port on which nothing listens.
    static quint16 closedPort();

private:
    TestHttpServer http;
};
