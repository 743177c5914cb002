/*
 * A process-wide hub that sends IM requests through invoke under the name MiroIMRequest with a
 * HubRequestCode. It turns incoming OnMiroIMMsg calls into messageNotify signals through
 * HubRoutes. Login control goes straight to the NIM client. Outgoing messages are built with
 * NimHelper and the ImExt cache. When invoke reports a send as not delivered, a queued SendAck
 * carrying NotDeliveredAck's text answers it. Receiving starts in the constructor and stops in the
 * destructor.
 */
#include "MiroIM.h"

#include <QJsonDocument>
#include <QMetaObject>
#include <QMetaType>

#include <talkglue/INimClient.h>
#include <talkglue/NimHelper.h>

#include "HubRequestCode.h"
#include "HubRoutes.h"
#include "ImExt.h"
#include "NotDeliveredAck.h"

namespace {

QNIM::INimClient* im() {
    return QNIM::insIMClient();
}

const QString kRequest = QStringLiteral("MiroIMRequest");
const QString kEvent = QStringLiteral("OnMiroIMMsg");

}  // namespace

// A function-local static: it is built on the first call, initialised once even with concurrent
// callers, and destroyed at exit, which is when stopReceiving runs.
MiroIM* MiroIM::ins() {
    static MiroIM hub;
    return &hub;
}

MiroIM::MiroIM() {
    // messageNotify leaves the receive thread for listeners elsewhere.
    qRegisterMetaType<IMNotify>("IMNotify");
    startReceiving();
}

MiroIM::~MiroIM() {
    stopReceiving();
}

bool MiroIM::initNIM(const QString& appKey) {
    return im()->init(appKey);
}

void MiroIM::login(const QString& account) {
    im()->login(account);
}

void MiroIM::cancleLogin() {
    im()->cancelLogin();
}

void MiroIM::relogin() {
    im()->relogin();
}

void MiroIM::logout() {
    im()->logout();
}

void MiroIM::quit() {
    // Logs out before cleanup releases the client.
    im()->logout();
    im()->cleanup();
}

void MiroIM::querySessionList() {
    // The session list request carries no data, so invoke is called without a data argument.
    invoke(kRequest, RequestSessionList);
}

void MiroIM::querySessionMsg(const QString& accountId) {
    request(RequestSessionMsgs, accountId);
}

void MiroIM::querySingleMsg(const QString& clientMsgId) {
    request(RequestSingleMsg, clientMsgId);
}

void MiroIM::queryMsgReadedState(QString msgJson) {
    request(RequestMsgReadState, msgJson);
}

void MiroIM::resetUnreadCount(const QString& accountId) {
    request(RequestResetUnread, accountId);
}

void MiroIM::sendMsgReceipt(const QString& msgJson) {
    request(RequestMsgReceipt, msgJson);
}

QString MiroIM::sendTextMsg(const QString& toAccount, const QString& toUid, const QString& nameTo,
                            const QString& avatarTo, const QString& text) {
    // Passes true as crossProc, unlike the false that selects the user of this process's own IM
    // client.
    const NimMsgPair pair =
        NimHelper::makeTextMsg(toAccount, text, imExt(toUid, nameTo, avatarTo, true));
    // pair.first is the message JSON that is sent, and pair.second is the client message id. The
    // id is returned to the caller even when delivery fails.
    if (!request(RequestSendMsg, pair.first)) {
        reportNotDelivered(toAccount, pair.second);
    }
    return pair.second;
}

QString MiroIM::sendSticker(const QString& toAccount, const QString& toUid, const QString& nameTo,
                            const QString& avatarTo, const QString& catalog,
                            const QString& chartlet) {
    const NimMsgPair pair = NimHelper::makeStickerMsg(toAccount, catalog, chartlet,
                                                      imExt(toUid, nameTo, avatarTo, true));
    if (!request(RequestSendMsg, pair.first)) {
        reportNotDelivered(toAccount, pair.second);
    }
    return pair.second;
}

bool MiroIM::request(int code, const QString& data) {
    return invoke(kRequest, code, data);
}

void MiroIM::reportNotDelivered(const QString& toAccount, const QString& clientMsgId) {
    const QString data = NotDeliveredAck::text(toAccount, clientMsgId);
    if (data.isEmpty()) {
        // Nothing was built, and the caller knows it from the empty id.
        return;
    }
    // Queued, so the ack reaches listeners only after sendTextMsg or sendSticker has returned the
    // id.
    QMetaObject::invokeMethod(
        this, [this, data] { emit messageNotify(IMNotify::SendAck, data, true); },
        Qt::QueuedConnection);
}

QString MiroIM::imExt(const QString& toUid, const QString& nameTo, const QString& avatarTo,
                      bool crossProc) {
    return ImExt::build(extCache, toUid, nameTo, avatarTo, crossProc);
}

void MiroIM::ParseInvoke() {
    // last holds the latest call received. Its keys "0" and "1" carry the code and the data.
    const QJsonObject call = last.object();
    // This side only listens to events; requests are the paired process's business.
    if (call.value(QLatin1String("function")).toString() != kEvent) {
        return;
    }
    OnMiroIMMsg(call.value(QLatin1String("0")).toInt(), call.value(QLatin1String("1")).toString());
}

void MiroIM::OnMiroIMMsg(int code, QString data) {
    IMNotify notify;
    // Codes that have no route in HubRoutes::ofRpc are dropped without a signal.
    if (HubRoutes::ofRpc(code, &notify)) {
        emit messageNotify(notify, data, true);
    }
}
