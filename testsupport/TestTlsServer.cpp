#include "TestTlsServer.h"

#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

namespace {

// Self-signed, for 127.0.0.1 and localhost, valid from 2000 to 2100. A test
// key: it protects nothing.
const char kCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBiTCCATCgAwIBAgICEAAwCgYIKoZIzj0EAwIwFDESMBAGA1UEAwwJMTI3LjAu
MC4xMCAXDTAwMDEwMTAwMDAwMFoYDzIxMDAwMTAxMDAwMDAwWjAUMRIwEAYDVQQD
DAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAASrUWy3ZQlvXOKV
2Oos+JiI9VMzwcHEzIYmeWesNznS2MyE/VZ+6dsGTtKaFG84B1AZxZoqFvxG6g4b
/FWySuU1o3AwbjAaBgNVHREEEzARhwR/AAABgglsb2NhbGhvc3QwDwYDVR0TAQH/
BAUwAwEB/zALBgNVHQ8EBAMCAoQwEwYDVR0lBAwwCgYIKwYBBQUHAwEwHQYDVR0O
BBYEFGwVpV++nlzg/6e8RE1AgZ02E1JxMAoGCCqGSM49BAMCA0cAMEQCIDE7dYgy
vB4YogtTg+2/QmZ8/dmGU6wq7vrl4SJwpDD1AiAo0o8yRKdVME0FwfByx1DXp+60
9AF9pxp++97UMFT+CA==
-----END CERTIFICATE-----
)";

const char kPrivateKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgiN132uzLh8BpnUTV
woZxfRi7k5SqyTNqF3ivvy4kLfmhRANCAASrUWy3ZQlvXOKV2Oos+JiI9VMzwcHE
zIYmeWesNznS2MyE/VZ+6dsGTtKaFG84B1AZxZoqFvxG6g4b/FWySuU1
-----END PRIVATE KEY-----
)";

}  // namespace

QSslCertificate TestTlsServer::certificate() {
    return QSslCertificate(QByteArray(kCertificate), QSsl::Pem);
}

void TestTlsServer::trustCertificate() {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    if (!configuration.caCertificates().contains(certificate())) {
        configuration.addCaCertificate(certificate());
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
}

void TestTlsServer::incomingConnection(qintptr socketDescriptor) {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(certificate());
    socket->setPrivateKey(QSslKey(QByteArray(kPrivateKey), QSsl::Ec, QSsl::Pem));
    addPendingConnection(socket);
    socket->startServerEncryption();
}
