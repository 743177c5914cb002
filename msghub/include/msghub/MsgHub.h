#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <msghub/msghub_export.h>
#include <talkglue/NIMNotification.h>
#include <talkglue/NimMsgPair.h>

#include "IMNotify.h"
#include "LoginState.h"

class IPCProxy;

// The one door of the program to private messaging. Each request runs on this
// process's IM client, or, when the caller says `remote`, goes to the paired
// process over the local socket. IM events come back as messageNotify; in the
// client role of the socket they are forwarded to the server-role process
// instead. Outgoing messages carry the sending user's data in their extension.
class MSGHUB_EXPORT MsgHub : public QObject {
    Q_OBJECT

public:
    // The process-wide hub, created on the first call on the calling thread.
    static MsgHub* ins();
    ~MsgHub() override;

    bool initNIM(const QString& appKey);
    void login(const QString& account);
    void cancleLogin();
    void relogin();
    void logout();
    // Closes the channel, then logs out and cleans up the IM client.
    void quit();
    // server: listen for the paired process; otherwise connect to it.
    void initIPC(bool server);

    void querySessionList(bool remote);
    void querySessionMsg(const QString& accountId, bool remote);
    void querySingleMsg(const QString& clientMsgId, bool remote);
    void queryMsgReadedState(QString msgJson, bool remote);
    void resetUnreadCount(const QString& accountId, bool remote);
    void sendMsgReceipt(const QString& msgJson, bool remote);
    // Both return the new message's client message id; empty when nothing was
    // built. A message for the paired process that none takes (no process
    // connected) is reported like MiroIM's: messageNotify(SendAck, with result
    // code NotDeliveredAck::kCode, true), queued.
    QString sendTextMsg(const QString& toAccount, const QString& toUid, const QString& nameTo,
                        const QString& avatarTo, const QString& text, bool remote);
    QString sendSticker(const QString& toAccount, const QString& toUid, const QString& nameTo,
                        const QString& avatarTo, const QString& catalog, const QString& chartlet,
                        bool remote);

    // The channel, to choose its socket name and exit action before initIPC.
    IPCProxy* ipcProxy() const { return proxy; }

signals:
    void messageNotify(IMNotify notify, const QString& data, bool isCrossProc);
    void loginNotify(LoginState state);

private slots:
    void onNIMClientNotify(QNIM::NIMNotification type, QString data);
    void onIPCNotify(int type, QString data);

private:
    MsgHub();
    QString imExt(const QString& toUid, const QString& nameTo, const QString& avatarTo,
                  bool crossProc);
    // Sends the message; one sent to the paired process that none takes is
    // reported as a failed send acknowledgement.
    void sendMsg(const QString& toAccount, const NimMsgPair& msg, bool remote);

    IPCProxy* proxy;
    // The sender's part of the extension is read once and serves every message.
    QJsonObject extCache;
    bool ipcServer = true;
};
