#include "IPC.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <cstdio>
#include <cstdlib>

namespace {

const char kSeparator[] = "@VEKPC";
const int kSeparatorSize = sizeof(kSeparator) - 1;

}  // namespace

IPC::IPC(QObject* parent)
    : QObject(parent),
      socketName_(QString::fromLatin1(defaultSocketName())),
      exitAction_([](int code) {
          // The IM runtime's threads may still be calling back into the
          // process-wide objects; running static destructors under them could
          // crash the exit, so the process ends at once with the code, after its
          // buffered output is written.
          std::fflush(nullptr);
          std::_Exit(code);
      }) {}

IPC::~IPC() {
    // The sockets die with this object; their last signals must not reach a
    // half-destroyed channel, nor end the process from inside its own shut-down.
    if (peer) {
        peer->disconnect(this);
    }
    if (server) {
        server->disconnect(this);
    }
}

void IPC::open(bool asServer) {
    isServer = asServer;
    if (asServer) {
        openServer();
    } else {
        openClient();
    }
}

void IPC::openServer() {
    if (server) {
        return;
    }
    // A crashed run may have left the name behind.
    QLocalServer::removeServer(socketName_);
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server, &QLocalServer::newConnection, this, &IPC::onNewConnection);
    server->listen(socketName_);
}

void IPC::openClient() {
    if (peer) {
        return;
    }
    peer = new QLocalSocket(this);
    connect(peer, &QLocalSocket::readyRead, this, &IPC::onReadyRead);
    connect(peer, &QLocalSocket::disconnected, this, [this] { exitAction_(0); });
    peer->connectToServer(socketName_, QIODevice::ReadWrite);
}

void IPC::close() {
    if (server) {
        server->close();
    }
    if (peer) {
        peer->close();
    }
}

void IPC::send(const QString& body) {
    if (!peer) {
        return;
    }
    QByteArray frame = body.toUtf8();
    frame.append(kSeparator, kSeparatorSize);
    peer->write(frame);
    const QLocalSocket::LocalSocketError error = peer->error();
    if (error != QLocalSocket::UnknownSocketError) {
        qInfo("IPC::send error %d %s", int(error), qUtf8Printable(peer->errorString()));
    }
}

void IPC::onNewConnection() {
    QLocalSocket* next = server->nextPendingConnection();
    if (!next) {
        return;
    }
    // One peer at a time: an earlier connection is let go, so that nothing it
    // still sends can mix with the new peer's frames.
    QLocalSocket* previous = peer;
    peer = next;
    pending_.clear();
    connect(next, &QLocalSocket::readyRead, this, &IPC::onReadyRead);
    connect(next, &QLocalSocket::disconnected, this, [this, next] {
        if (peer == next) {
            peer = nullptr;
            pending_.clear();
        }
        next->deleteLater();
    });
    if (previous) {
        disconnect(previous, &QLocalSocket::readyRead, this, &IPC::onReadyRead);
        previous->close();
    }
}

void IPC::onReadyRead() {
    if (!peer) {
        return;
    }
    // A separator may straddle the end of what was kept from the last read.
    const int searchFrom = qMax(0, pending_.size() - (kSeparatorSize - 1));
    pending_.append(peer->readAll());

    // Cut only up to the last complete separator; the rest waits for its end.
    // Text is decoded per complete frame, so a character split across reads
    // arrives whole.
    int frameStart = 0;
    QList<QPair<int, int>> frames;
    for (int at = pending_.indexOf(kSeparator, searchFrom); at >= 0;
         at = pending_.indexOf(kSeparator, frameStart)) {
        if (at > frameStart) {
            frames.append(qMakePair(frameStart, at - frameStart));
        }
        frameStart = at + kSeparatorSize;
    }
    const int consumed = frameStart;
    if (consumed == 0) {
        return;
    }
    QByteArray complete;
    if (consumed == pending_.size()) {
        complete.swap(pending_);
    } else {
        complete = pending_.left(consumed);
        pending_.remove(0, consumed);
    }
    if (!isServer) {
        qInfo("IPC::recv %s", qUtf8Printable(QString::fromUtf8(complete)));
    }
    // Emitted from a local copy: a receiver may close the channel meanwhile.
    for (const auto& frame : frames) {
        emit newMsg(QString::fromUtf8(complete.constData() + frame.first, frame.second));
    }
}
