/*
 * Serves IM requests on this process's own IM client, which im() fetches anew on each call. The
 * constructor ties the client's sig_client signal to onNIMClientNotify. That handler turns IM
 * events into messageNotify with isCrossProc false: KickedOut directly, other events through the
 * HubRoutes table. Sends build the message with NimHelper, add the extension from imExt, hand
 * pair.first to sendMsg and return pair.second.
 */
#include "TarnoIM.h"

#include <talkglue/INimClient.h>
#include <talkglue/NimHelper.h>

#include "HubRoutes.h"
#include "ImExt.h"

namespace {

QNIM::INimClient* im() {
    return QNIM::insIMClient();
}

}  // namespace

TarnoIM* TarnoIM::ins() {
    // A function-local static: built on the first call, with its initialization guarded by the
    // language against concurrent first calls.
    static TarnoIM hub;
    return &hub;
}

TarnoIM::TarnoIM() {
    // String-based connection, resolved at run time: if either signature text does not match, Qt
    // only logs a warning and no events arrive.
    connect(im(), SIGNAL(sig_client(NIMNotification, QString)), this,
            SLOT(onNIMClientNotify(NIMNotification, QString)));
}

TarnoIM::~TarnoIM() = default;

bool TarnoIM::initNIM(const QString& appKey) {
    return im()->init(appKey);
}

void TarnoIM::login(const QString& account) {
    im()->login(account);
}

void TarnoIM::cancleLogin() {
    im()->cancelLogin();
}

void TarnoIM::relogin() {
    im()->relogin();
}

void TarnoIM::logout() {
    im()->logout();
}

// Logout goes first, while the client is still set up; cleanup follows.
void TarnoIM::quit() {
    im()->logout();
    im()->cleanup();
}

void TarnoIM::querySessionList() {
    im()->querySessionList();
}

void TarnoIM::querySessionMsg(const QString& accountId) {
    im()->querySessionMsg(accountId);
}

void TarnoIM::querySingleMsg(const QString& clientMsgId) {
    im()->querySingleMsg(clientMsgId);
}

void TarnoIM::queryMsgReadedState(QString msgJson) {
    im()->queryMsgReadedState(msgJson);
}

void TarnoIM::resetUnreadCount(const QString& accountId) {
    im()->resetUnreadCount(accountId);
}

void TarnoIM::sendMsgReceipt(const QString& msgJson) {
    im()->sendMsgReceipt(msgJson);
}

QString TarnoIM::sendTextMsg(const QString& toAccount, const QString& toUid, const QString& nameTo,
                             const QString& avatarTo, const QString& text) {
    const NimMsgPair pair =
        NimHelper::makeTextMsg(toAccount, text, imExt(toUid, nameTo, avatarTo, false));
    im()->sendMsg(pair.first);
    return pair.second;
}

QString TarnoIM::sendSticker(const QString& toAccount, const QString& toUid, const QString& nameTo,
                             const QString& avatarTo, const QString& catalog,
                             const QString& chartlet) {
    const NimMsgPair pair = NimHelper::makeStickerMsg(toAccount, catalog, chartlet,
                                                      imExt(toUid, nameTo, avatarTo, false));
    im()->sendMsg(pair.first);
    return pair.second;
}

QString TarnoIM::imExt(const QString& toUid, const QString& nameTo, const QString& avatarTo,
                       bool crossProc) {
    // extCache is handed along to ImExt::build; both senders pass crossProc false.
    return ImExt::build(extCache, toUid, nameTo, avatarTo, crossProc);
}

void TarnoIM::onNIMClientNotify(QNIM::NIMNotification type, QString data) {
    // KickedOut is emitted before the route lookup and carries its data unchanged.
    if (type == QNIM::KickedOut) {
        emit messageNotify(IMNotify::KickedOut, data, false);
        return;
    }
    // Events with no route (a null result) are dropped without any notify.
    if (const HubRoutes::Event* route = HubRoutes::ofEvent(type)) {
        emit messageNotify(route->notify, data, false);
    }
}
