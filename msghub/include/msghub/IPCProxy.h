#pragma once

#include <QObject>
#include <QString>

#include <msghub/msghub_export.h>

#include "IPC.h"

// The typed layer of the channel to the paired process: sends (type, data) as a
// frame {"data":...,"type":...} and turns each received frame back into sig_ipc.
class MSGHUB_EXPORT IPCProxy : public QObject {
    Q_OBJECT

public:
    explicit IPCProxy(QObject* parent = nullptr);

    void open(bool server) { ipc->open(server); }
    void close() { ipc->close(); }
    // False when the frame was dropped (see IPC::sendUtf8).
    bool send(int type, const QString& data);

    void setSocketName(const QString& name) { ipc->setSocketName(name); }
    void setExitAction(IPC::ExitAction action) { ipc->setExitAction(std::move(action)); }

signals:
    void sig_ipc(int type, QString data);

private:
    void parseFrame(const char* bytes, int size);

    IPC* ipc;
    QByteArray body_;
};
