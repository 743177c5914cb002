#include "MsgHub.h"

#include <QJsonDocument>

#include "HubRequestCode.h"
#include "INimClient.h"
#include "IPCProxy.h"
#include "IpcNotifyCode.h"
#include "LoginCache.h"
#include "NimHelper.h"

namespace {

QNIM::INimClient* im() {
    return QNIM::insIMClient();
}

// An IM event that the hub passes on: what it becomes as messageNotify here,
// and which frame carries it to the server-role process.
struct EventRoute {
    QNIM::NIMNotification event;
    IMNotify notify;
    IpcNotifyCode frame;
};

const EventRoute kEventRoutes[] = {
    {QNIM::SendAck, IMNotify::SendAck, IpcSendAck},
    {QNIM::MsgReceived, IMNotify::MsgReceived, IpcMsgReceived},
    {QNIM::RecentSessions, IMNotify::SessionList, IpcSessionList},
    {QNIM::MsgById, IMNotify::SingleMsg, IpcSingleMsg},
    {QNIM::SessionHistory, IMNotify::SessionMsgs, IpcSessionMsgs},
    {QNIM::ReadStatusChanged, IMNotify::ReadStatusChanged, IpcReadStatusChanged},
    {QNIM::MsgReadState, IMNotify::MsgReadState, IpcMsgReadState},
};

// What each event frame from the paired process becomes here.
struct FrameRoute {
    IpcNotifyCode frame;
    IMNotify notify;
};

const FrameRoute kFrameRoutes[] = {
    {IpcSessionList, IMNotify::SessionList},
    {IpcSessionMsgs, IMNotify::SessionMsgs},
    {IpcSingleMsg, IMNotify::SingleMsg},
    {IpcMsgReadState, IMNotify::MsgReadState},
    {IpcReadStatusChanged, IMNotify::ReadStatusChanged},
    {IpcMsgReceived, IMNotify::MsgReceived},
    {IpcSendAck, IMNotify::SendAck},
    {IpcPeerNotify, IMNotify::PeerNotify4},
};

}  // namespace

MsgHub* MsgHub::ins() {
    static MsgHub hub;
    return &hub;
}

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
    sendMsg(pair.first, remote);
    return pair.second;
}

QString MsgHub::sendSticker(const QString& toAccount, const QString& toUid, const QString& nameTo,
                            const QString& avatarTo, const QString& catalog,
                            const QString& chartlet, bool remote) {
    const NimMsgPair pair = NimHelper::makeStickerMsg(toAccount, catalog, chartlet,
                                                      imExt(toUid, nameTo, avatarTo, remote));
    sendMsg(pair.first, remote);
    return pair.second;
}

void MsgHub::sendMsg(const QString& msgJson, bool remote) {
    if (remote) {
        proxy->send(RequestSendMsg, msgJson);
    } else {
        im()->sendMsg(msgJson);
    }
}

QString MsgHub::imExt(const QString& toUid, const QString& nameTo, const QString& avatarTo,
                      bool crossProc) {
    if (extCache.isEmpty()) {
        const UserInfo user = LoginCache::ins()->userInfo(!crossProc);
        extCache.insert(QStringLiteral("token"), user.token);
        extCache.insert(QStringLiteral("uid"), user.uid);
        extCache.insert(QStringLiteral("userId"), user.userId);
        extCache.insert(QStringLiteral("avatar"), user.avatar);
        extCache.insert(QStringLiteral("name"), user.name);
        extCache.insert(QStringLiteral("gender"), user.gender);
        extCache.insert(QStringLiteral("hideReadState"), QStringLiteral("0"));
        extCache.insert(QStringLiteral("diamond_vip_level_v2"), user.diamond_vip_level_v2);
    }
    extCache.insert(QStringLiteral("toUid"), toUid);
    extCache.insert(QStringLiteral("avatarTo"), avatarTo);
    extCache.insert(QStringLiteral("nameTo"), nameTo);
    return QString::fromUtf8(QJsonDocument(extCache).toJson(QJsonDocument::Compact));
}

void MsgHub::onNIMClientNotify(QNIM::NIMNotification type, QString data) {
    if (type == QNIM::LoggedIn) {
        // The server-role process learns of this process's sessions once logged in.
        if (!ipcServer) {
            im()->querySessionList();
        }
        return;
    }
    if (type == QNIM::KickedOut) {
        if (ipcServer) {
            emit messageNotify(IMNotify::KickedOut, data, false);
        } else {
            quit();
        }
        return;
    }
    for (const EventRoute& route : kEventRoutes) {
        if (route.event == type) {
            if (ipcServer) {
                emit messageNotify(route.notify, data, false);
            } else {
                proxy->send(route.frame, data);
            }
            return;
        }
    }
}

void MsgHub::onIPCNotify(int type, QString data) {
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
    for (const FrameRoute& route : kFrameRoutes) {
        if (route.frame == type) {
            emit messageNotify(route.notify, data, true);
            return;
        }
    }
}
