#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

// The byte layer of the channel to the paired process: owns the local socket
// and cuts the incoming stream into frame texts, each followed on the wire by
// "@VEKPC". The server role listens and keeps one peer; the client role
// connects, and its process lives only as long as that connection.
class IPC : public QObject {
    Q_OBJECT

public:
    using ExitAction = std::function<void(int)>;

    explicit IPC(QObject* parent = nullptr);
    ~IPC() override;

    static const char* defaultSocketName() { return "IPC-FOR-MIRO-IM"; }
    // The name used by the next open.
    void setSocketName(const QString& name) { socketName_ = name; }
    QString socketName() const { return socketName_; }
    // What ends the process when the client connection goes away; exit() unless
    // replaced.
    void setExitAction(ExitAction action) { exitAction_ = std::move(action); }

    void open(bool server);
    void close();
    // Writes body and the separator to the peer; dropped when there is none.
    void send(const QString& body);

signals:
    void newMsg(QString msg);

private slots:
    void onReadyRead();
    void onNewConnection();

private:
    void openServer();
    void openClient();

    bool isServer = false;
    QLocalServer* server = nullptr;
    QLocalSocket* peer = nullptr;

    // Bytes after the last separator seen: the start of a frame whose end has
    // not arrived yet.
    QByteArray pending_;
    QString socketName_;
    ExitAction exitAction_;
};
