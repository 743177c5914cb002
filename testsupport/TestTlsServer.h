#pragma once

#include <QSslCertificate>
#include <QTcpServer>

// A TCP server whose connections speak TLS with a fixed test certificate for
// 127.0.0.1. Clients must trust that certificate first (trustCertificate).
class TestTlsServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

    static QSslCertificate certificate();
    // Adds the test certificate to the process's default TLS configuration,
    // so every access manager created afterwards accepts the server.
    static void trustCertificate();

protected:
    void incomingConnection(qintptr socketDescriptor) override;
};
