/*
 * Bridges the IM runtime to Qt: operations forward to the nim:: runtime, and runtime callbacks
 * turn their results into compact JSON or plain text emitted as sig_client through notify().
 * init() must run first; it stores the app key that login() reuses and registers the callbacks,
 * some as empty lambdas so their events are dropped. Results from explicit logins and automatic
 * relogins both end in handleLoginResult. That method moves the atomic loginState_ among idle,
 * logging in, cancel requested and logged in, and may call logout() itself.
 */
#include "NimIMClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <cstdint>
#include <list>
#include <string>

#include "sdk/Client.h"
#include "sdk/JsonText.h"
#include "sdk/MsgLog.h"
#include "sdk/Session.h"
#include "sdk/SysMsg.h"
#include "sdk/Talk.h"

namespace QNIM {

namespace {

// The local database is encrypted with one key for every account.
const char* const kDbEncryptKey = "7d557592d2378220311cef66fb072d78";
// Accounts of this product all log in to the IM service with the same password.
const char* const kPassword = "582907";
constexpr int kLoginRetryMaxTimes = 5;
// The runtime's numbers this client relies on.
constexpr int kSuccess = 200;
constexpr int kLoginStepLogin = 3;
constexpr int kLogoutType = 3;
constexpr int kOneToOne = 0;
constexpr int kHistoryPage = 20;
constexpr int kStatusReceipt = 7;

std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

QString code(int value) {
    return QString::number(value);
}

QString compact(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A received or queried message in its received form.
QString messageText(const nim::IMMessage& message) {
    Json::Value json;
    message.ToJson(json, false);
    return fromUtf8(nim::WriteJsonCompact(json));
}

// Codes after which the runtime keeps trying to log in again by itself.
bool reloginRetries(int resCode) {
    // These four codes are the only ones reported as ReloginRetrying; any other failed relogin
    // ends in logout().
    return resCode == 408 || resCode == 415 || resCode == 503 || resCode == 10010;
}

// Features of messages that are shown; the rest (1 among them) are not passed on.
bool shownFeature(int feature) {
    // onReceive serialises the message before this check, so the text is built even for messages
    // it then drops.
    return feature == 0 || feature == 2 || feature == 3 || feature == 4;
}

}  // namespace

INimClient* insIMClient() {
    return NimIMClient::ins();
}

NimIMClient* NimIMClient::ins() {
    static NimIMClient client;
    return &client;
}

NimIMClient::NimIMClient() {
    // This runs on the first ins() call; queued connections carrying NIMNotification, including
    // sig_chatroom, need it done before they deliver.
    qRegisterMetaType<NIMNotification>("NIMNotification");
}

NimIMClient::~NimIMClient() = default;

void NimIMClient::notify(NIMNotification notification, const QString& data) {
    emit sig_client(notification, data);
}

bool NimIMClient::init(const QString& appKey) {
    appKey_ = appKey;
    nim::ClientInitConfig config;
    config.db_encrypt_key_ = kDbEncryptKey;
    config.login_retry_max_times_ = kLoginRetryMaxTimes;
    config.sync_session_ack_ = false;
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (!nim::Client::Init(utf8(appKey), utf8(dataDir), "", config)) {
        return false;
    }

    nim::Client::RegAutoReloginCb(&NimIMClient::onAutoRelogin, "");
    nim::Client::RegDisconnectCb(&NimIMClient::onDisconnect, "");
    // A report is passed on only when it lists other clients; one with an empty list is dropped.
    nim::Client::RegMultispotLoginNotifyCb(
        [](const nim::MultiSpotLoginRes& res) { onMultispotLogin(!res.other_clients_.empty()); },
        "");
    nim::Client::RegKickoutOtherClientCb([](const nim::KickOtherRes&) {}, "");
    nim::Client::RegKickoutCb([](const nim::KickoutRes&) { onKickout(); }, "");

    nim::Talk::RegAckCb(&NimIMClient::onSendAck, "");
    nim::Talk::RegReceiveCb(&NimIMClient::onReceive, "");
    nim::Talk::RegRecallMsgCb([](nim::NIMResCode, const std::list<nim::RecallMsgNotify>&) {}, "");
    // Messages delivered in batches are not shown.
    nim::Talk::RegReceiveMsgsCb([](const std::list<nim::IMMessage>&) {}, "");
    nim::MsgLog::RegStatusChangedCb(&NimIMClient::onStatusChanged, "");
    nim::SysMsg::RegSysmsgCb(&NimIMClient::onSysMsg, "");
    return true;
}

void NimIMClient::login(const QString& account) {
    // A cancel requested while no login ran is consumed by the next login: that call reports
    // LoginCancelled, resets to idle and never reaches the runtime.
    if (loginState_.load() == kCancelRequested) {
        notify(LoginCancelled);
        loginState_.store(kIdle);
        return;
    }
    // The state stays kLoggingIn until handleLoginResult sees the final result; a cancelLogin
    // meanwhile switches it to kCancelRequested.
    notify(LoggingIn, QStringLiteral("logging"));
    loginState_.store(kLoggingIn);
    nim::Client::Login(utf8(appKey_), utf8(account), kPassword, &NimIMClient::onLogin, "");
}

void NimIMClient::cancelLogin() {
    loginState_.store(kCancelRequested);
}

void NimIMClient::relogin() {
    nim::Client::Relogin("");
}

void NimIMClient::logout() {
    // onLogout reports LoggedOut whatever code it receives.
    nim::Client::Logout(kLogoutType, &NimIMClient::onLogout, "");
}

void NimIMClient::cleanup() {
    nim::Client::UnregisterAllCb();
    nim::Client::Cleanup("");
}

// The runtime reports every step of a login; only a failure or the last step counts.
void NimIMClient::onLogin(const nim::LoginRes& res) {
    // A failure at any step is final. Of the successful steps only kLoginStepLogin (3) is handled,
    // so a success reaches handleLoginResult once, and OtherClientsOnline follows when other
    // devices are listed.
    if (res.res_code_ != kSuccess) {
        ins()->handleLoginResult(res);
    } else if (res.login_step_ == kLoginStepLogin) {
        ins()->handleLoginResult(res);
        if (!res.other_clients_.empty()) {
            ins()->notify(OtherClientsOnline);
        }
    }
}

void NimIMClient::onAutoRelogin(const nim::LoginRes& res) {
    // This applies the same filter as onLogin, without the other-clients report.
    if (res.res_code_ != kSuccess || res.login_step_ == kLoginStepLogin) {
        ins()->handleLoginResult(res);
    }
}

void NimIMClient::handleLoginResult(const nim::LoginRes& res) {
    const int resCode = res.res_code_;
    // Relogin results ignore a pending cancel: success goes to kLoggedIn, a retried code leaves
    // the state idle while the runtime keeps trying, and any other code logs out.
    if (res.relogin_) {
        if (resCode == kSuccess) {
            loginState_.store(kLoggedIn);
            notify(LoggedIn);
        } else if (reloginRetries(resCode)) {
            loginState_.store(kIdle);
            notify(ReloginRetrying, code(resCode));
        } else {
            loginState_.store(kIdle);
            notify(ReloginFailed, code(resCode));
            logout();
        }
        return;
    }
    if (loginState_.load() == kCancelRequested) {
        // A login that succeeds after the user gave up is ended again; the
        // logout result tells the caller.
        if (resCode == kSuccess) {
            logout();
        } else {
            loginState_.store(kIdle);
            notify(LoginCancelled, code(resCode));
        }
        return;
    }
    if (resCode == kSuccess) {
        loginState_.store(kLoggedIn);
        notify(LoggedIn);
    } else {
        loginState_.store(kIdle);
        notify(LoginFailed, code(resCode));
    }
}

void NimIMClient::onLogout(int) {
    ins()->notify(LoggedOut);
}

void NimIMClient::onDisconnect() {
    ins()->notify(Disconnected);
}

void NimIMClient::onKickout() {
    NimIMClient* self = ins();
    // The state is idle before KickedOut is emitted, and logout() follows; its result arrives as
    // LoggedOut.
    self->loginState_.store(kIdle);
    self->notify(KickedOut);
    self->logout();
}

void NimIMClient::onMultispotLogin(bool otherClientsOnline) {
    if (otherClientsOnline) {
        ins()->notify(OtherClientsOnline);
    }
}

void NimIMClient::querySessionList() {
    nim::Session::QueryAllRecentSession(
        [](nim::NIMResCode, const std::string& sessions) {
            ins()->notify(RecentSessions, fromUtf8(sessions));
        },
        "");
}

void NimIMClient::querySingleMsg(const QString& clientMsgId) {
    nim::MsgLog::QueryMsgById(
        utf8(clientMsgId),
        [](nim::NIMResCode, const std::string&, const nim::IMMessage& message) {
            ins()->notify(MsgById, messageText(message));
        },
        "");
}

void NimIMClient::querySessionMsg(const QString& accountId) {
    nim::MsgLog::QueryMsg(
        utf8(accountId), kOneToOne, kHistoryPage, 0,
        [](nim::NIMResCode, const std::string&, nim::NIMSessionType, const std::string& result) {
            ins()->notify(SessionHistory, fromUtf8(result));
        },
        "");
}

void NimIMClient::resetUnreadCount(const QString& accountId) {
    const std::string id = utf8(accountId);
    // Clears the session's unread count and marks its messages read; with null callbacks, neither
    // result is reported.
    nim::Session::SetUnreadCountZero(kOneToOne, id, nullptr, "");
    nim::MsgLog::BatchStatusRead(id, kOneToOne, nullptr, "");
}

void NimIMClient::sendMsgReceipt(const QString& msgJson) {
    nim::MsgLog::SendReceipt(utf8(msgJson), nullptr);
}

void NimIMClient::sendMsg(const QString& msgJson) {
    nim::Talk::SendMsg(utf8(msgJson), "", nullptr);
}

void NimIMClient::queryMsgReadedState(const QString& msgJson) {
    // The answer is synchronous and is emitted on the caller's thread, with the message text
    // echoed back so the receiver can match it.
    const bool read = nim::MsgLog::QueryBeReaded(utf8(msgJson));
    QJsonObject state;
    state.insert(QStringLiteral("isReaded"), read);
    state.insert(QStringLiteral("msg"), msgJson);
    notify(MsgReadState, compact(state));
}

void NimIMClient::onSendAck(const nim::SendMessageArc& ack) {
    Json::Value json(Json::objectValue);
    // Keys keep the runtime's trailing-underscore names, e.g.
    // {"talk_id_":...,"msg_id_":...,"rescode_":200,...}.
    json["talk_id_"] = ack.talkId;
    json["msg_id_"] = ack.msgId;
    json["rescode_"] = ack.rescode;
    json["msg_timetag_"] = Json::Int64(ack.msgTimetag);
    ins()->notify(SendAck, fromUtf8(nim::WriteJsonCompact(json)));
}

void NimIMClient::onReceive(const nim::IMMessage& message) {
    const QString text = messageText(message);
    if (shownFeature(message.feature)) {
        ins()->notify(MsgReceived, text);
    }
}

// The newest change to "read by the peer" names the session and the time up
// to which the peer has read it.
void NimIMClient::onStatusChanged(const nim::MessageStatusChangedResult& result) {
    // Keeps the status-7 change with the largest time tag. Because best starts at 0, tags of 0 or
    // below never count. E.g. two receipts with tags 5 and 9 give 9, and if no change has status 7
    // nothing is emitted.
    const nim::MessageStatusChanged* chosen = nullptr;
    std::int64_t best = 0;
    for (const auto& change : result.results) {
        if (change.status == kStatusReceipt && change.msgTimetag > best) {
            chosen = &change;
            best = change.msgTimetag;
        }
    }
    if (!chosen) {
        return;
    }
    QJsonObject read;
    read.insert(QStringLiteral("sessionId"), fromUtf8(chosen->talkId));
    // The time tag goes out as a decimal string, not a JSON number.
    read.insert(QStringLiteral("timestamp"), QString::number(chosen->msgTimetag));
    ins()->notify(ReadStatusChanged, compact(read));
}

void NimIMClient::onSysMsg(const nim::SysMessage& message) {
    // System messages pass through without any room or feature filter.
    ins()->notify(SysMsgReceived, fromUtf8(message.ToJsonText()));
}

}  // namespace QNIM
