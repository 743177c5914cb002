#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <msghub/msghub_export.h>
#include <talkglue/NIMNotification.h>

#include "IMNotify.h"

// The hub for a process that keeps private messaging to itself: every request
// runs on this process's IM client, and its IM events come back as
// messageNotify on the hub's own thread, never as coming from another process.
class MSGHUB_EXPORT TarnoIM : public QObject {
    Q_OBJECT

public:
    // The process-wide hub, created on the first call on the calling thread.
    static TarnoIM* ins();
    ~TarnoIM() override;

    bool initNIM(const QString& appKey);
    void login(const QString& account);
    void cancleLogin();
    void relogin();
    void logout();
    // Logs out, then cleans up the IM client.
    void quit();

    void querySessionList();
    void querySessionMsg(const QString& accountId);
    void querySingleMsg(const QString& clientMsgId);
    void queryMsgReadedState(QString msgJson);
    void resetUnreadCount(const QString& accountId);
    void sendMsgReceipt(const QString& msgJson);
    // Both return the new message's client message id; empty when nothing was built.
    QString sendTextMsg(const QString& toAccount, const QString& toUid, const QString& nameTo,
                        const QString& avatarTo, const QString& text);
    QString sendSticker(const QString& toAccount, const QString& toUid, const QString& nameTo,
                        const QString& avatarTo, const QString& catalog, const QString& chartlet);

signals:
    void messageNotify(IMNotify notify, const QString& data, bool isCrossProc);

private slots:
    void onNIMClientNotify(QNIM::NIMNotification type, QString data);

private:
    TarnoIM();
    QString imExt(const QString& toUid, const QString& nameTo, const QString& avatarTo,
                  bool crossProc);

    // The sender's part of the extension is read once and serves every message.
    QJsonObject extCache;
};
