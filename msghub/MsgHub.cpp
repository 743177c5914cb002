/*
 * The hub for one of two paired processes. Each request method either calls the NIM client
 * directly or, when remote is set, sends a HubRequestCode frame through IPCProxy. On the other
 * side, onIPCNotify turns that frame into the same NIM call. NIM notifications arrive in
 * onNIMClientNotify and channel frames arrive in onIPCNotify. Both end in messageNotify, whose
 * last argument tells whether the event came over the channel. initIPC sets the role flag that
 * onNIMClientNotify reads to choose between emitting an event and forwarding it to the peer.
 */
#include "MsgHub.h"

#include <QMetaObject>

#include <talkglue/INimClient.h>
#include <talkglue/NimHelper.h>

#include "HubRequestCode.h"
#include "HubRoutes.h"
#include "IPCProxy.h"
#include "ImExt.h"
#include "NotDeliveredAck.h"

namespace {

QNIM::INimClient* im() {
    return QNIM::insIMClient();
}

}  // namespace

MsgHub* MsgHub::ins() {
    static MsgHub hub;
    return &hub;
}

// proxy is a child of the hub and is destroyed with it.
MsgHub::MsgHub() : proxy(new IPCProxy(this)) {
    // For listeners on other threads; the hub itself emits on its own thread.
    qRegisterMetaType<IMNotify>("IMNotify");
    connect(im(), SIGNAL(sig_client(NIMNotification, QString)), this,
            SLOT(onNIMClientNotify(NIMNotification, QString)));
    connect(proxy, &IPCProxy::sig_ipc, this, &MsgHub::onIPCNotify);
}

MsgHub::~MsgHub() = default;

bool MsgHub::initNIM(const QString& appKey) {
    return im()->init(appKey);
}

void MsgHub::login(const QString& account) {
    im()->login(account);
}

void MsgHub::cancleLogin() {
    im()->cancelLogin();
}

void MsgHub::relogin() {
    im()->relogin();
}

void MsgHub::logout() {
    im()->logout();
}

void MsgHub::quit() {
    // In the client role closing the channel ends the process.
    proxy->close();
    im()->logout();
    im()->cleanup();
}

void MsgHub::initIPC(bool server) {
    ipcServer = server;
    proxy->open(server);
}

void MsgHub::querySessionList(bool remote) {
    if (remote) {
        // The list request has no payload, so an empty text is sent.
        proxy->send(RequestSessionList, QString(""));
    } else {
        im()->querySessionList();
    }
}

void MsgHub::querySessionMsg(const QString& accountId, bool remote) {
    if (remote) {
        proxy->send(RequestSessionMsgs, accountId);
    } else {
        im()->querySessionMsg(accountId);
    }
}

void MsgHub::querySingleMsg(const QString& clientMsgId, bool remote) {
    if (remote) {
        proxy->send(RequestSingleMsg, clientMsgId);
    } else {
        im()->querySingleMsg(clientMsgId);
    }
}

void MsgHub::queryMsgReadedState(QString msgJson, bool remote) {
    if (remote) {
        proxy->send(RequestMsgReadState, msgJson);
    } else {
        im()->queryMsgReadedState(msgJson);
    }
}

void MsgHub::resetUnreadCount(const QString& accountId, bool remote) {
    if (remote) {
        proxy->send(RequestResetUnread, accountId);
    } else {
        im()->resetUnreadCount(accountId);
    }
}

void MsgHub::sendMsgReceipt(const QString& msgJson, bool remote) {
    if (remote) {
        proxy->send(RequestMsgReceipt, msgJson);
    } else {
        im()->sendMsgReceipt(msgJson);
    }
}

QString MsgHub::sendTextMsg(const QString& toAccount, const QString& toUid, const QString& nameTo,
                            const QString& avatarTo, const QString& text, bool remote) {
    const NimMsgPair pair =
        NimHelper::makeTextMsg(toAccount, text, imExt(toUid, nameTo, avatarTo, remote));
    sendMsg(toAccount, pair, remote);
    return pair.second;
}

QString MsgHub::sendSticker(const QString& toAccount, const QString& toUid, const QString& nameTo,
                            const QString& avatarTo, const QString& catalog,
                            const QString& chartlet, bool remote) {
    const NimMsgPair pair = NimHelper::makeStickerMsg(toAccount, catalog, chartlet,
                                                      imExt(toUid, nameTo, avatarTo, remote));
    sendMsg(toAccount, pair, remote);
    return pair.second;
}

void MsgHub::sendMsg(const QString& toAccount, const NimMsgPair& msg, bool remote) {
    if (!remote) {
        im()->sendMsg(msg.first);
        return;
    }
    // proxy->send returns false when no frame was queued; only then is the not-delivered ack
    // built.
    if (proxy->send(RequestSendMsg, msg.first)) {
        return;
    }
    // No paired process took it: the window must not show it as sent. Queued,
    // so that the caller has the id before it learns of the failure.
    const QString data = NotDeliveredAck::text(toAccount, msg.second);
    // An empty text means no ack could be built, and nothing is emitted.
    if (!data.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, data] { emit messageNotify(IMNotify::SendAck, data, true); },
            Qt::QueuedConnection);
    }
}

QString MsgHub::imExt(const QString& toUid, const QString& nameTo, const QString& avatarTo,
                      bool crossProc) {
    return ImExt::build(extCache, toUid, nameTo, avatarTo, crossProc);
}

// The role decides the path. The server-role process emits the event to its own listeners, marked
// as not from the channel. The client-role process sends it to its peer as the route's frame.
void MsgHub::onNIMClientNotify(QNIM::NIMNotification type, QString data) {
    if (type == QNIM::LoggedIn) {
        // The server-role process learns of this process's sessions once logged in.
        if (!ipcServer) {
            im()->querySessionList();
        }
        return;
    }
    if (type == QNIM::KickedOut) {
        // When kicked out, the server-role process shows it. The client-role process quits
        // instead, which closes the channel and so ends that process.
        if (ipcServer) {
            emit messageNotify(IMNotify::KickedOut, data, false);
        } else {
            quit();
        }
        return;
    }
    // Events without a route are dropped.
    if (const HubRoutes::Event* route = HubRoutes::ofEvent(type)) {
        if (ipcServer) {
            emit messageNotify(route->notify, data, false);
        } else {
            proxy->send(route->frame, data);
        }
    }
}

void MsgHub::onIPCNotify(int type, QString data) {
    // Request codes from the peer run on this process's NIM client. Their results come back
    // through onNIMClientNotify and, in the client role, travel back as frames.
    switch (type) {
        case RequestSessionList:
            im()->querySessionList();
            return;
        case RequestSessionMsgs:
            im()->querySessionMsg(data);
            return;
        case RequestSingleMsg:
            im()->querySingleMsg(data);
            return;
        case RequestMsgReadState:
            im()->queryMsgReadedState(data);
            return;
        case RequestSendMsg:
            im()->sendMsg(data);
            return;
        case RequestMsgReceipt:
            im()->sendMsgReceipt(data);
            return;
        case RequestResetUnread:
            im()->resetUnreadCount(data);
            return;
        default:
            break;
    }
    // Any other type is a notify code, whose numbers continue the request numbers. Those with a
    // route reach listeners marked as coming from the channel.
    IMNotify notify;
    if (HubRoutes::ofFrame(type, &notify)) {
        emit messageNotify(notify, data, true);
    }
}
