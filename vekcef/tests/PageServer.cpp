/*
 * Registers canned HTML answers on the test server by path and finds loopback ports with no
 * listener.
 */
#include "PageServer.h"

#include <QHostAddress>
#include <QTcpServer>

void PageServer::page(const QString& path, const QByteArray& html, int delayMs, int status) {
    TestHttpServer::Response response;
    response.body = html;
    response.contentType = "text/html; charset=utf-8";
    response.delayMs = delayMs;
    response.status = status;
    // Every status other than 200, including 500, gets the reason phrase "Not Found".
    response.reason = status == 200 ? "OK" : "Not Found";
    http.route(path, response);
}

quint16 PageServer::closedPort() {
    QTcpServer probe;
    // Port 0 lets the system choose a free port; once closed nothing listens there, so connecting
    // yields a refused connection.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 free = probe.serverPort();
    probe.close();
    return free;
}
