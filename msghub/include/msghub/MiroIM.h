#pragma once

#include <QJsonObject>
#include <QString>

#include <msghub/msghub_export.h>

#include "IMNotify.h"
#include "NotDeliveredAck.h"
#include "RPCService.h"

// The hub for a process whose private messaging runs in the paired process:
// its requests go there as "MiroIMRequest" calls over the shared-memory
// channel, and that process's IM events come back as "OnMiroIMMsg" calls,
// emitted as messageNotify on the channel's receive thread (listeners on other
// threads get them queued). Start-up, login and shut-down still drive this
// process's own IM client.
class MSGHUB_EXPORT MiroIM : public RPCService {
    Q_OBJECT

public:
    // The process-wide hub, opening the channel on the first call.
    static MiroIM* ins();
    ~MiroIM() override;

    bool initNIM(const QString& appKey);
    void login(const QString& account);
    void cancleLogin();
    void relogin();
    void logout();
    // Logs out, then cleans up this process's IM client.
    void quit();

    void querySessionList();
    void querySessionMsg(const QString& accountId);
    void querySingleMsg(const QString& clientMsgId);
    void queryMsgReadedState(QString msgJson);
    void resetUnreadCount(const QString& accountId);
    void sendMsgReceipt(const QString& msgJson);
    // Both return the new message's client message id, also when the paired
    // process did not take the message; empty when nothing was built. A
    // message the paired process did not take is reported as a failed send:
    // messageNotify(SendAck, {"msg_id_","msg_timetag_":0,"rescode_":
    // kNotDelivered,"talk_id_"}, true), queued, so that the caller has the id
    // before it learns of the failure.
    static constexpr int kNotDelivered = NotDeliveredAck::kCode;
    QString sendTextMsg(const QString& toAccount, const QString& toUid, const QString& nameTo,
                        const QString& avatarTo, const QString& text);
    QString sendSticker(const QString& toAccount, const QString& toUid, const QString& nameTo,
                        const QString& avatarTo, const QString& catalog, const QString& chartlet);

signals:
    void messageNotify(IMNotify notify, const QString& data, bool isCrossProc);

private:
    MiroIM();
    void ParseInvoke() override;
    void OnMiroIMMsg(int code, QString data);
    bool request(int code, const QString& data);
    void reportNotDelivered(const QString& toAccount, const QString& clientMsgId);
    QString imExt(const QString& toUid, const QString& nameTo, const QString& avatarTo,
                  bool crossProc);

    // The sender's part of the extension is read once and serves every message.
    QJsonObject extCache;
};
