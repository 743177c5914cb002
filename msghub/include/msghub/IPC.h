#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

#include <msghub/msghub_export.h>

#include "IpcFrameSplitter.h"

class QLocalServer;
class QLocalSocket;

// The byte layer of the channel to the paired process: owns the local socket
// and cuts the incoming stream into frame texts, each followed on the wire by
// "@VEKPC". The server role listens and keeps one peer; the client role
// connects, and its process lives only as long as that connection.
//
// The socket belongs to this user alone: its name lives in the user's private
// folder (platform/PrivateFolder.h), a file under that name that is not this
// user's socket is refused rather than removed or connected to, and both ends
// check the user of the process at the other end before a frame is read or
// written.
class MSGHUB_EXPORT IPC : public QObject {
    Q_OBJECT

public:
    using ExitAction = std::function<void(int)>;

    explicit IPC(QObject* parent = nullptr);
    ~IPC() override;

    static const char* defaultSocketName() { return "IPC-FOR-MIRO-IM"; }
    // The name used by the next open, inside the private folder.
    void setSocketName(const QString& name) { socketName_ = name; }
    QString socketName() const { return socketName_; }
    // What ends the process when the client connection goes away; exit() unless
    // replaced.
    void setExitAction(ExitAction action) { exitAction_ = std::move(action); }

    void open(bool server);
    void close();
    // Writes body and the separator to the peer; dropped when there is none.
    // Frames sent in one turn of the event loop go out in one write at its end.
    // False when the frame was dropped: no peer, a client not connected (also
    // while it is still connecting), a server not known to be this user's, or
    // a socket that is not open. Every frame that fails, now or when its turn
    // is written, logs its send error line once; frames of the turn that the
    // peer's going leaves unwritten are logged with their count.
    bool send(const QString& body);
    // The same with body already in UTF-8.
    bool sendUtf8(const QByteArray& body);
    // Handed each frame's UTF-8 bytes before newMsg, which is emitted only to
    // listeners that are there: a reader of the bytes spares the decoding.
    // The bytes are valid during the call only.
    using FrameSink = std::function<void(const char* bytes, int size)>;
    void setFrameSink(FrameSink sink) { frameSink_ = std::move(sink); }
    // Bytes kept for a frame whose end has not arrived.
    int pendingSize() const { return splitter_.pendingSize(); }
    // Whether the process at the other end of socket runs as this user.
    static bool isOwnUsersPeer(QLocalSocket* socket);

signals:
    void newMsg(QString msg);

private slots:
    void onReadyRead();
    void onNewConnection();

private:
    void openServer();
    void openClient();
    // Checks the client socket's other end once it is connected; a stranger
    // is cut off without ending this process.
    void verifyServer();
    // The client role's log line of each read: the frames it completed.
    static void logReceived(const IpcFrameSplitter::Stretch& stretch,
                            const QVector<IpcFrameSplitter::Cut>& frames);
    // Hands the frames gathered in this turn to the peer in one write.
    void flushOutbox();
    // Forgets the frames gathered in this turn, which reached no peer.
    void dropOutbox(const char* why);
    void emptyOutbox();
    // The line of a send that failed, once for each frame.
    static void logSendError(int frames, int error, const QString& text);
    QString socketPath() const;

    bool isServer = false;
    QLocalServer* server = nullptr;
    QLocalSocket* peer = nullptr;

    IpcFrameSplitter splitter_;
    // The client socket's other end is known to be this user's.
    bool serverVerified_ = false;
    QString socketName_;
    ExitAction exitAction_;
    FrameSink frameSink_;
    // Frames for the peer not yet handed to its socket, and how many frames
    // this turn has sent; a flush is queued while there are any.
    QByteArray outbox_;
    int outboxFrames_ = 0;
};
