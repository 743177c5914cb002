#pragma once

#include <QString>
#include <atomic>

#include "INimClient.h"

namespace nim {
struct IMMessage;
struct LoginRes;
struct MessageStatusChangedResult;
struct SendMessageArc;
struct SysMessage;
}  // namespace nim

namespace QNIM {

// The one IM client of the process. Operations run on the caller's thread;
// the runtime's callbacks find the object through ins() and emit from the
// runtime's own threads. Nothing here takes a lock: the login state is one
// atomic integer, and everything else a callback needs travels with it.
class NimIMClient : public INimClient {
    Q_OBJECT

public:
    // Login states.
    enum { kIdle = 0, kLoggingIn = 1, kCancelRequested = 2, kLoggedIn = 3 };

    static NimIMClient* ins();

    bool init(const QString& appKey) override;
    void login(const QString& account) override;
    void cancelLogin() override;
    void relogin() override;
    void logout() override;
    void cleanup() override;
    void querySessionList() override;
    void querySingleMsg(const QString& clientMsgId) override;
    void querySessionMsg(const QString& accountId) override;
    void resetUnreadCount(const QString& accountId) override;
    void sendMsgReceipt(const QString& msgJson) override;
    void sendMsg(const QString& msgJson) override;
    void queryMsgReadedState(const QString& msgJson) override;

    // The current login state, for diagnostics.
    int loginState() const { return loginState_.load(); }

private:
    NimIMClient();
    ~NimIMClient() override;

    void notify(NIMNotification notification, const QString& data = QString());

    // Client callbacks.
    static void onLogin(const nim::LoginRes& res);
    static void onAutoRelogin(const nim::LoginRes& res);
    void handleLoginResult(const nim::LoginRes& res);
    static void onLogout(int code);
    static void onDisconnect();
    static void onKickout();
    static void onMultispotLogin(bool otherClientsOnline);

    // Message callbacks.
    static void onSendAck(const nim::SendMessageArc& ack);
    static void onReceive(const nim::IMMessage& message);
    static void onStatusChanged(const nim::MessageStatusChangedResult& result);
    static void onSysMsg(const nim::SysMessage& message);

    std::atomic<int> loginState_{kIdle};
    QString appKey_;
};

}  // namespace QNIM
