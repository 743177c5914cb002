#pragma once

#include <QObject>
#include <QString>

#include <talkglue/talkglue_export.h>

#include "NIMNotification.h"

namespace QNIM {

// The IM client as the rest of the program sees it: each operation hands its
// arguments to the IM runtime, and every result and event comes back as
// sig_client with a notification code and a text. Callers hold the interface
// pointer and call through it, so the order of the operations below is fixed.
class TALKGLUE_EXPORT INimClient : public QObject {
    Q_OBJECT

public:
    explicit INimClient(QObject* parent = nullptr) : QObject(parent) {}

    virtual bool init(const QString& appKey) = 0;
    virtual void login(const QString& account) = 0;
    virtual void cancelLogin() = 0;
    virtual void relogin() = 0;
    virtual void logout() = 0;
    virtual void cleanup() = 0;
    virtual void querySessionList() = 0;
    virtual void querySingleMsg(const QString& clientMsgId) = 0;
    virtual void querySessionMsg(const QString& accountId) = 0;
    virtual void resetUnreadCount(const QString& accountId) = 0;
    virtual void sendMsgReceipt(const QString& msgJson) = 0;
    virtual void sendMsg(const QString& msgJson) = 0;
    virtual void queryMsgReadedState(const QString& msgJson) = 0;

signals:
    // Emitted on the thread that caused it: the runtime's callback thread, or
    // the caller's thread for LoggingIn, LoginCancelled from login, and
    // MsgReadState. Receivers elsewhere connect queued.
    void sig_client(NIMNotification notification, QString data);
};

// The process-wide IM client; never delete it.
TALKGLUE_EXPORT INimClient* insIMClient();

}  // namespace QNIM
