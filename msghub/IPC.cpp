#include "IPC.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaMethod>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/PrivateFolder.h"

using platform::PrivateFolder;

namespace {

const char kSeparator[] = "@VEKPC";
const int kSeparatorSize = sizeof(kSeparator) - 1;
// A burst is handed to the socket's buffer in pieces of about this size as it
// is gathered, so that no buffer of the whole burst is made here; the socket
// still writes it at the end of the turn.
const int kOutboxPiece = 64 * 1024;

}  // namespace

bool IPC::isOwnUsersPeer(QLocalSocket* socket) {
    const qintptr fd = socket ? socket->socketDescriptor() : -1;
    if (fd < 0) {
        return false;
    }
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof(credentials)) {
        return false;
    }
    return credentials.uid == geteuid();
}

QString IPC::socketPath() const {
    std::string error;
    const std::string path = PrivateFolder::pathOf(socketName_.toStdString(), &error);
    if (path.empty()) {
        qCritical("IPC: no private folder for the socket %s: %s", qUtf8Printable(socketName_),
                  error.c_str());
    }
    return QString::fromStdString(path);
}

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
    flushOutbox();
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
    const QString path = socketPath();
    if (path.isEmpty()) {
        return;
    }
    // A crashed run may have left the name behind; only a socket of this user
    // is cleared away. Anything else under the name is refused.
    std::string error;
    bool missing = false;
    if (PrivateFolder::isOwnPrivate(path.toStdString(), S_IFSOCK, &error, &missing)) {
        QLocalServer::removeServer(path);
    } else if (!missing) {
        qCritical("IPC: refusing the socket name: %s", error.c_str());
        return;
    }
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server, &QLocalServer::newConnection, this, &IPC::onNewConnection);
    if (!server->listen(path)) {
        qCritical("IPC: cannot listen on %s: %s", qUtf8Printable(path),
                  qUtf8Printable(server->errorString()));
    }
}

void IPC::openClient() {
    if (peer) {
        return;
    }
    peer = new QLocalSocket(this);
    serverVerified_ = false;
    connect(peer, &QLocalSocket::readyRead, this, &IPC::onReadyRead);
    connect(peer, &QLocalSocket::disconnected, this, [this] { exitAction_(0); });
    connect(peer, &QLocalSocket::connected, this, &IPC::verifyServer);
    const QString path = socketPath();
    std::string error;
    bool missing = false;
    if (path.isEmpty() ||
        (!PrivateFolder::isOwnPrivate(path.toStdString(), S_IFSOCK, &error, &missing) &&
         !missing)) {
        // Like a server that cannot be reached: the socket stays unconnected.
        qCritical("IPC: refusing the socket name: %s", error.c_str());
        return;
    }
    peer->connectToServer(path, QIODevice::ReadWrite);
}

void IPC::verifyServer() {
    if (!peer || isServer || serverVerified_ || peer->state() != QLocalSocket::ConnectedState) {
        return;
    }
    if (isOwnUsersPeer(peer)) {
        serverVerified_ = true;
        return;
    }
    qCritical("IPC: the process behind %s is another user's; disconnected",
              qUtf8Printable(peer->serverName()));
    // Not the server this process lives for: it stays up, as if there had
    // been no server to reach.
    disconnect(peer, &QLocalSocket::disconnected, this, nullptr);
    peer->abort();
}

void IPC::close() {
    // Frames sent before the close still go out, as the socket's own close
    // writes what it holds.
    flushOutbox();
    if (server) {
        server->close();
    }
    if (peer) {
        peer->close();
    }
}

bool IPC::send(const QString& body) {
    return sendUtf8(body.toUtf8());
}

void IPC::logSendError(int frames, int error, const QString& text) {
    for (int i = 0; i < frames; ++i) {
        qInfo("IPC::send error %d %s", error, qUtf8Printable(text));
    }
}

bool IPC::sendUtf8(const QByteArray& body) {
    if (!peer) {
        logSendError(1, int(QLocalSocket::UnknownSocketError), QStringLiteral("no peer"));
        return false;
    }
    if (!isServer && !serverVerified_) {
        verifyServer();
        if (!serverVerified_) {
            // Not connected (yet), or cut off from a stranger: the frame goes
            // nowhere. One still connecting is not kept for later either, as
            // the connection may never come and the frame would be lost after
            // being reported sent.
            logSendError(1, int(peer->error()), peer->errorString());
            return false;
        }
    }
    if (peer->state() == QLocalSocket::UnconnectedState) {
        logSendError(1, int(peer->error()), peer->errorString());
        return false;
    }
    // Frames of one turn of the event loop are gathered and written at its
    // end: one write and one flush for a burst, and a lone frame waits only
    // for the events already queued.
    if (outboxFrames_ == 0) {
        QMetaObject::invokeMethod(this, &IPC::flushOutbox, Qt::QueuedConnection);
    }
    outbox_.append(body).append(kSeparator, kSeparatorSize);
    ++outboxFrames_;
    if (outbox_.size() >= kOutboxPiece) {
        peer->write(outbox_);
        emptyOutbox();
    }
    return true;
}

void IPC::emptyOutbox() {
    // Its memory serves the next piece, unless one huge frame made it large.
    if (outbox_.capacity() > 4 * kOutboxPiece) {
        outbox_.clear();
    } else {
        outbox_.resize(0);
    }
}

void IPC::dropOutbox(const char* why) {
    if (outboxFrames_ > 0) {
        qInfo("IPC: %d frames not written: %s", outboxFrames_, why);
    }
    outbox_.clear();
    outboxFrames_ = 0;
}

void IPC::flushOutbox() {
    if (outboxFrames_ == 0) {
        return;
    }
    if (!peer) {
        dropOutbox("the peer went away");
        return;
    }
    const int frames = outboxFrames_;
    outboxFrames_ = 0;
    QLocalSocket* socket = peer;
    if (!outbox_.isEmpty()) {
        socket->write(outbox_);
        emptyOutbox();
    }
    QLocalSocket::LocalSocketError error = socket->error();
    if (error == QLocalSocket::UnknownSocketError) {
        // The flush may find the peer gone (and end the connection there and
        // then): the frames of this write failed all the same.
        socket->flush();
        error = socket->error();
    }
    if (error != QLocalSocket::UnknownSocketError) {
        logSendError(frames, int(error), socket->errorString());
    }
}

void IPC::onNewConnection() {
    QLocalSocket* next = server->nextPendingConnection();
    if (!next) {
        return;
    }
    if (!isOwnUsersPeer(next)) {
        qCritical("IPC: a connection from another user's process; refused");
        next->abort();
        next->deleteLater();
        return;
    }
    // One peer at a time: an earlier connection is let go, so that nothing it
    // still sends can mix with the new peer's frames.
    // What was sent this turn was meant for the peer in place.
    flushOutbox();
    QLocalSocket* previous = peer;
    peer = next;
    splitter_.clear();
    connect(next, &QLocalSocket::readyRead, this, &IPC::onReadyRead);
    connect(next, &QLocalSocket::disconnected, this, [this, next] {
        if (peer == next) {
            peer = nullptr;
            splitter_.clear();
            dropOutbox("the peer went away");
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
    if (!isServer && !serverVerified_) {
        verifyServer();
        if (!serverVerified_) {
            return;
        }
    }
    // Text is decoded per complete frame, so a character split across reads
    // arrives whole.
    QVector<IpcFrameSplitter::Cut> frames;
    // The bytes stay with this call: a receiver may close the channel meanwhile.
    const IpcFrameSplitter::Stretch stretch = splitter_.feed(peer->readAll(), &frames);
    if (frames.isEmpty()) {
        return;
    }
    if (!isServer) {
        logReceived(stretch, frames);
    }
    static const QMetaMethod newMsgSignal = QMetaMethod::fromSignal(&IPC::newMsg);
    for (const IpcFrameSplitter::Cut& frame : frames) {
        if (frameSink_) {
            frameSink_(frame.data, frame.size);
        }
        if (isSignalConnected(newMsgSignal)) {
            emit newMsg(QString::fromUtf8(frame.data, frame.size));
        }
    }
}

void IPC::logReceived(const IpcFrameSplitter::Stretch& stretch,
                      const QVector<IpcFrameSplitter::Cut>& frames) {
    // The frames, each with its separator; most often that is the whole read
    // as it came.
    const QByteArray& fed = stretch.fed;
    bool whole = stretch.completed.isEmpty() && frames.first().data == fed.constData();
    for (int i = 0; whole && i + 1 < frames.size(); ++i) {
        whole = frames[i + 1].data == frames[i].data + frames[i].size + kSeparatorSize;
    }
    whole = whole && frames.last().data + frames.last().size + kSeparatorSize ==
                         fed.constData() + fed.size();
    if (whole) {
        qInfo("IPC::recv %s", fed.constData());
        return;
    }
    int size = 0;
    for (const IpcFrameSplitter::Cut& frame : frames) {
        size += frame.size + kSeparatorSize;
    }
    QByteArray text;
    text.reserve(size);
    for (const IpcFrameSplitter::Cut& frame : frames) {
        text.append(frame.data, frame.size).append(kSeparator, kSeparatorSize);
    }
    qInfo("IPC::recv %s", text.constData());
}
