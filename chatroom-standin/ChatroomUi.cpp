#include "ChatroomUi.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <msghub/MsgHub.h>
#include <talkglue/INimClient.h>
#include <vekim/IVekIM.h>

#include "ContactsWindow.h"
#include "ControlChannel.h"
#include "HomePage.h"
#include "LoginCache.h"
#include "LoginForm.h"
#include "NimControl.h"
#include "RoomPresenter.h"
#include "StandInUser.h"

namespace {

// A notification larger than this is no message anyone typed: not read.
constexpr int kMaxNotification = 1024 * 1024;

}  // namespace

ChatroomUi* ChatroomUi::ins() {
    static QPointer<ChatroomUi> ui;
    if (!ui) {
        ui = new ChatroomUi(qApp);
    }
    return ui;
}

ChatroomUi::ChatroomUi(QObject* parent) : QObject(parent), chat_(VEKIM::ins()) {
    // The windows go before the application does.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &ChatroomUi::closeWindows);
    connect(QNIM::insIMClient(), &QNIM::INimClient::sig_client, this, &ChatroomUi::onClientNotify);
    if (ControlChannel::wanted()) {
        new ControlChannel(this);
    }
    // The user comes to a chat (opens it, picks it in the chat window's list,
    // goes back to its window): its mark goes.
    connect(qApp, &QApplication::focusChanged, this, &ChatroomUi::clearChatInFront);
}

void ChatroomUi::setPrivateChat(VEKIM::IVekIM* chat) {
    chat_ = chat ? chat : VEKIM::ins();
}

LoginForm* ChatroomUi::loginForm() const {
    return loginForm_;
}

ContactsWindow* ChatroomUi::contacts() const {
    return contacts_;
}

RoomPresenter* ChatroomUi::rooms() const {
    return rooms_;
}

void ChatroomUi::refreshRooms() {
    if (!contacts_) {
        return;
    }
    // The product asks its service which rooms there are; the stand-in asks
    // the stand-in chat-room runtime, the same library the program loads.
    const NimControl runtime("nim_chatroom.dll", NimControl::Journal::Leave);
    QList<ContactsWindow::Room> rooms;
    for (const Json::Value& item : runtime.rooms()) {
        ContactsWindow::Room room;
        room.id = item["id"].isIntegral() ? item["id"].asInt64() : 0;
        room.name = QString::fromStdString(item["name"].isString() ? item["name"].asString() : "");
        room.announcement = QString::fromStdString(
            item["announcement"].isString() ? item["announcement"].asString() : "");
        for (const Json::Value& nick : item["members"]) {
            room.members << QString::fromStdString(nick.isString() ? nick.asString() : "");
        }
        if (room.id != 0) {
            rooms << room;
        }
    }
    contacts_->setRooms(rooms);
}

void ChatroomUi::showLoginForm(std::function<void(int)> onLoggedIn) {
    onLoggedIn_ = std::move(onLoggedIn);
    if (!loginForm_) {
        loginForm_ = new LoginForm;
        loginForm_->setAttribute(Qt::WA_DeleteOnClose);
        connect(loginForm_, &LoginForm::loginRequested, this, &ChatroomUi::onLoginRequested);
        connect(loginForm_, &LoginForm::closed, this, [this] {
            if (!loggedIn_) {
                QCoreApplication::quit();
            }
        });
    }
    loginForm_->show();
    loginForm_->raise();
    loginForm_->activateWindow();
    emit happened(QStringLiteral("shown login"));
}

void ChatroomUi::onLoginRequested(const QString& account, int env) {
    if (loggedIn_) {
        return;
    }
    loggedIn_ = true;
    account_ = account;
    self_ = StandInUser::forAccount(account);
    LoginCache::ins()->setUserInfo(self_);

    contacts_ = new ContactsWindow(account);
    contacts_->setAttribute(Qt::WA_DeleteOnClose);
    connect(contacts_, &ContactsWindow::openRequested, this, &ChatroomUi::openChat);
    rooms_ = new RoomPresenter(account, self_, this);
    connect(rooms_, &RoomPresenter::happened, this, &ChatroomUi::happened);
    connect(contacts_, &ContactsWindow::enterRequested, rooms_, &RoomPresenter::enter);
    connect(rooms_, &RoomPresenter::membersChanged, this, &ChatroomUi::refreshRooms);
    connect(contacts_, &ContactsWindow::closed, this, [] { QCoreApplication::quit(); });
    // Messages of chats the user does not have in front are this side's to
    // announce.
    connect(MsgHub::ins(), &MsgHub::messageNotify, this, &ChatroomUi::onHubNotify,
            Qt::UniqueConnection);
    contacts_->show();
    loginForm_->hide();

    // The program starts IM for the chosen environment; then the user logs in.
    if (onLoggedIn_) {
        const std::function<void(int)> handOver = onLoggedIn_;
        handOver(env);
    }
    emit happened(QStringLiteral("handed-over %1").arg(env));
    refreshRooms();
    MsgHub::ins()->login(account);
}

QString ChatroomUi::accountOf(const QString& uid) const {
    if (loggedIn_ && uid == self_.uid) {
        return account_;
    }
    return peers_.value(uid);
}

void ChatroomUi::openChat(const QString& peer) {
    if (!contacts_) {
        return;
    }
    if (peer == account_) {
        contacts_->setError(QStringLiteral("不能和自己聊天"));
        return;
    }
    contacts_->setError(QString());
    peers_.insert(StandInUser::uidOf(peer), peer);
    chat_->openSession(StandInUser::uidOf(peer), peer, peer, StandInUser::avatarOf(peer), self_.uid,
                       account_, self_.avatar, true);
    HomePage::attachToPrivateChat();
    contacts_->addContact(peer);
    clearUnread(peer);
    emit happened(QStringLiteral("opened ") + peer);
}

void ChatroomUi::homePageShown(const QString& title) {
    emit happened(QStringLiteral("home-page ") + title);
}

void ChatroomUi::onClientNotify(QNIM::NIMNotification type, const QString& data) {
    emit happened(QStringLiteral("im %1").arg(int(type)));
    if (!contacts_) {
        return;
    }
    switch (type) {
        case QNIM::LoggingIn:
            contacts_->setStatus(QStringLiteral("连接中…"));
            break;
        case QNIM::LoggedIn:
            contacts_->setStatus(QStringLiteral("在线"));
            contacts_->setOnline(true);
            break;
        case QNIM::LoginFailed:
        case QNIM::ReloginFailed:
            contacts_->setStatus(QStringLiteral("登录失败（%1）").arg(data));
            contacts_->setOnline(false);
            break;
        case QNIM::ReloginRetrying:
        case QNIM::Disconnected:
            contacts_->setStatus(QStringLiteral("连接已断开，正在重连…"));
            break;
        case QNIM::KickedOut:
            contacts_->setStatus(QStringLiteral("已在其他设备登录，本次会话结束"));
            contacts_->setOnline(false);
            break;
        case QNIM::LoggedOut:
            contacts_->setStatus(QStringLiteral("已退出登录"));
            contacts_->setOnline(false);
            break;
        default:
            break;
    }
}

void ChatroomUi::onHubNotify(IMNotify notify, const QString& data, bool) {
    if (notify != MsgReceived || !contacts_ || data.size() > kMaxNotification) {
        return;
    }
    const QJsonObject message = QJsonDocument::fromJson(data.toUtf8()).object();
    const QString peer = message.value(QStringLiteral("talk_id")).toString();
    const QString from = message.value(QStringLiteral("from_id")).toString();
    // The user's own messages (from another device) are not news to the user.
    if (peer.isEmpty() || from == account_ || peer == account_ || chatInFront(peer)) {
        return;
    }
    const int count = unread_.value(peer) + 1;
    unread_.insert(peer, count);
    contacts_->setUnread(peer, count);
    const bool burstGoesOn = sinceUnread_.isValid() && sinceUnread_.elapsed() < kBurstGapMs;
    sinceUnread_.start();
    if (!burstGoesOn) {
        chat_->playRing();
    }
    QString line = peer;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    emit happened(QStringLiteral("unread %1 %2").arg(line).arg(count));
}

bool ChatroomUi::chatInFront(const QString& peer) const {
    if (!chat_->isSessionOpen(peer)) {
        return false;
    }
    // The chat window's emoji picker, open over it, leaves the chat in front.
    const QWidget* active = QApplication::activeWindow();
    const bool pickerActive = active && active->inherits("EmojiForm");
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->inherits("SessionForm") && window->isVisible() && !window->isMinimized() &&
            (window->isActiveWindow() || pickerActive)) {
            return window->property("currentSessionId").toString() == peer;
        }
    }
    return false;
}

void ChatroomUi::clearUnread(const QString& peer) {
    if (unread_.remove(peer) > 0 && contacts_) {
        contacts_->setUnread(peer, 0);
    }
}

void ChatroomUi::clearChatInFront() {
    // A copy of the peers: clearing one takes it out of the table.
    for (const QString& peer : unread_.keys()) {
        if (chatInFront(peer)) {
            clearUnread(peer);
            return;
        }
    }
}

void ChatroomUi::closeWindows() {
    delete rooms_;
    delete contacts_;
    delete loginForm_;
}
