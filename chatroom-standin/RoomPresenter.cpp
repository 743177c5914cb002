/*
 * Drives the one chat room the user is in: it opens the room's window, asks the chatroom facade to
 * enter, leave, query members and send, and turns the facade's notifications into window updates
 * and one-line reports through happened. Entry runs in steps: enter requests entry data,
 * onEnterData starts the real entry with it, and onEntered fills the window and queries the two
 * member lists. The report "entered" goes out once both lists have answered. roomId_ names the
 * room in play, entering_ holds while entry is unfinished, and leaving_ holds while a requested
 * exit awaits its notification; handlers drop notifications that do not fit that state.
 */
#include "RoomPresenter.h"

#include <jsonread/JsonReader.h>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <talkglue/INimChatroom.h>

#include "RoomWindow.h"
#include "WindowPlaces.h"

namespace {

// The runtime's numbers this user interface relies on.
constexpr int kSuccess = 200;
constexpr int kTextMessage = 0;
constexpr int kMemberKicked = 309;
constexpr int kMemberEntered = 312;
constexpr int kMemberExited = 313;
// The two member queries after an entry, one bit each.
constexpr int kRegularMembers = 1;
constexpr int kGuests = 2;
// Longest start of a page's argument, in characters, that goes into a report.
constexpr int kMaxPageReport = 500;

// A payload of the facade; an empty object for anything that is not one.
QJsonObject objectOf(const QString& text) {
    return jsonread::JsonReader().object(text.toUtf8());
}

QStringList textsOf(const QJsonValue& value) {
    QStringList texts;
    for (const QJsonValue& item : value.toArray()) {
        texts << item.toString();
    }
    return texts;
}

// One line of the outside report, whatever the text holds.
QString oneLine(QString text) {
    // Both kinds of line break become spaces, so a sender or message text can never split one
    // report into several lines.
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

}  // namespace

// account is the user's own, used to tell own messages apart and to fill the own member row; self
// supplies the name and avatar for entry and for pending messages.
RoomPresenter::RoomPresenter(const QString& account, const UserInfo& self, QObject* parent)
    : QObject(parent), account_(account), self_(self) {
    // The facade speaks from the runtimes' threads.
    connect(QNIM::insChatroom(), &QNIM::INimChatroom::sig_chatroom, this,
            &RoomPresenter::onChatroomNotify, Qt::QueuedConnection);
}

RoomPresenter::~RoomPresenter() {
    delete window_;
}

RoomWindow* RoomPresenter::window() const {
    return window_;
}

void RoomPresenter::enter(qint64 roomId, const QString& name) {
    // Id 0 means no room throughout this class, so it can never be entered.
    if (roomId == 0) {
        return;
    }
    // Entering the room already shown only brings its window forward; no second entry is
    // requested.
    if (window_ && roomId_ == roomId) {
        window_->raise();
        window_->activateWindow();
        return;
    }
    // A room in play is left first. After a failed entry roomId_ is already 0 but the failed
    // window may still be up, and closeWindow then removes it.
    if (roomId_ != 0) {
        leave(roomId_);
    }
    closeWindow();
    roomId_ = roomId;
    entering_ = true;
    // Cleared bits: no member-list answer counts toward "entered" until onEntered has asked for
    // both lists.
    membersAwaited_ = 0;
    window_ = new RoomWindow(roomId, name);
    window_->setAttribute(Qt::WA_DeleteOnClose);
    connect(window_, &RoomWindow::sendRequested, this, &RoomPresenter::send);
    connect(window_, &RoomWindow::exitRequested, this, [this, roomId] { leave(roomId); });
    connect(window_, &RoomWindow::pageCalled, this, [this, roomId](const QString& argument) {
        // What a page sends is the page's: the report keeps its start only.
        emit happened(
            QStringLiteral("page %1 %2").arg(roomId).arg(oneLine(argument.left(kMaxPageReport))));
    });
    // Beside the chat window rather than on it, and off the contacts.
    WindowPlaces::placeBesideChat(window_, {"ContactsWindow", "HomePageWindow"});
    window_->show();
    // The user came to talk here: the keyboard follows, to the input once in.
    window_->activateWindow();
    // Only asks for entry data; the actual entry follows in onEnterData when the facade answers.
    QNIM::insChatroom()->requestEnter(roomId);
}

void RoomPresenter::leave(qint64 roomId) {
    // Ignored for any room but the current one, so an exit request captured by a replaced window
    // does nothing.
    if (roomId == 0 || roomId != roomId_) {
        return;
    }
    // Remembered so onExited can tell this requested exit from being put out; roomId_ goes to 0
    // before the facade call, so room notifications arriving meanwhile are dropped.
    leaving_ = roomId;
    roomId_ = 0;
    entering_ = false;
    membersAwaited_ = 0;
    QNIM::insChatroom()->exit(roomId);
    closeWindow();
}

void RoomPresenter::onChatroomNotify(QNIM::NIMNotification type, const QString& data) {
    switch (type) {
        case QNIM::RoomEnterData:
            onEnterData(data);
            break;
        case QNIM::RoomEntered:
            onEntered(data);
            break;
        case QNIM::RoomMembersType0:
            onMembers(data, kRegularMembers);
            break;
        case QNIM::RoomMembersType1:
            onMembers(data, kGuests);
            break;
        case QNIM::RoomMembersByIds:
            onMembers(data, 0);
            break;
        case QNIM::RoomMsgReceived:
            onMessage(data, false);
            break;
        case QNIM::RoomSendAck:
            onMessage(data, true);
            break;
        case QNIM::RoomNotification:
            onNotification(data);
            break;
        case QNIM::RoomExited:
            onExited(data);
            break;
        case QNIM::RoomLinkCondition: {
            if (!window_ || roomId_ == 0) {
                break;
            }
            const int condition = objectOf(data).value(QStringLiteral("condition")).toInt();
            window_->setLinkLost(condition != 0);
            window_->addNotice(condition != 0 ? QStringLiteral("与聊天室的连接已断开")
                                              : QStringLiteral("已重新连接到聊天室"));
            emit happened(QStringLiteral("link %1 %2").arg(roomId_).arg(condition));
            break;
        }
        default:
            break;
    }
}

void RoomPresenter::onEnterData(const QString& data) {
    if (!entering_) {
        return;
    }
    const QJsonObject payload = objectOf(data);
    // A payload that does not parse gives an empty object and code 0, which is not success and so
    // fails the entry.
    const int code = payload.value(QStringLiteral("error_code")).toInt();
    if (code != kSuccess) {
        failEnter(code);
        return;
    }
    const QByteArray enterData = payload.value(QStringLiteral("result")).toString().toUtf8();
    const QByteArray nick = self_.name.toUtf8();
    const QByteArray avatar = self_.avatar.toUtf8();
    if (!QNIM::insChatroom()->enter(roomId_, enterData.constData(), nick.constData(),
                                    avatar.constData(), "")) {
        // The runtime would not even start: there is no code of its own.
        failEnter(0);
    }
}

void RoomPresenter::onEntered(const QString& data) {
    const QJsonObject payload = objectOf(data);
    // An answer for another room, or one arriving after the entry already failed or was left, is
    // ignored.
    if (!entering_ ||
        payload.value(QStringLiteral("room_id")).toVariant().toLongLong() != roomId_) {
        return;
    }
    const int code = payload.value(QStringLiteral("error_code")).toInt();
    if (code != kSuccess) {
        failEnter(code);
        return;
    }
    entering_ = false;
    const QJsonObject info = objectOf(payload.value(QStringLiteral("info")).toString());
    const QJsonObject me = objectOf(payload.value(QStringLiteral("my_info")).toString());
    if (window_) {
        window_->setEntered(info.value(QStringLiteral("name")).toString(),
                            info.value(QStringLiteral("announcement")).toString());
        window_->setMember(account_, me.value(QStringLiteral("nick")).toString(), self_.avatar,
                           true);
    }
    emit membersChanged(roomId_);
    // Both bits set: kRegularMembers | kGuests is 3, and onMembers clears one bit per answered
    // query.
    membersAwaited_ = kRegularMembers | kGuests;
    QNIM::insChatroom()->queryMembersType0(roomId_, 0);
    QNIM::insChatroom()->queryMembersType1(roomId_, 0);
}

void RoomPresenter::onMembers(const QString& data, int answeredQuery) {
    const QJsonObject payload = objectOf(data);
    if (!window_ || roomId_ == 0 ||
        payload.value(QStringLiteral("roomId")).toVariant().toLongLong() != roomId_) {
        return;
    }
    for (const QString& text : textsOf(payload.value(QStringLiteral("result")))) {
        const QJsonObject member = objectOf(text);
        window_->setMember(member.value(QStringLiteral("account_id")).toString(),
                           member.value(QStringLiteral("nick")).toString(),
                           member.value(QStringLiteral("avatar")).toString(),
                           member.value(QStringLiteral("online_state")).toInt() == 1);
    }
    // Worked case: awaited is 3, the regular list answers and leaves 2, then the guest list
    // answers and leaves 0, so "entered <room> <count>" is reported once. A repeated answer finds
    // its bit clear and changes nothing; lookups by ids pass 0 and never count.
    if (answeredQuery != 0 && (membersAwaited_ & answeredQuery)) {
        membersAwaited_ &= ~answeredQuery;
        if (membersAwaited_ == 0) {
            emit happened(QStringLiteral("entered %1 %2").arg(roomId_).arg(window_->memberCount()));
        }
    }
}

void RoomPresenter::onMessage(const QString& data, bool acknowledged) {
    const QJsonObject message = objectOf(data);
    const qint64 room = message.value(QStringLiteral("room_id")).toVariant().toLongLong();
    // A message whose room_id is 0 or absent is taken as the current room's; messages during entry
    // are dropped.
    if (!window_ || roomId_ == 0 || entering_ || (room != 0 && room != roomId_)) {
        return;
    }
    const QString from = message.value(QStringLiteral("from_id")).toString();
    const qint64 time = message.value(QStringLiteral("time")).toVariant().toLongLong();
    QString text = message.value(QStringLiteral("msg_type")).toInt() == kTextMessage
                       ? message.value(QStringLiteral("msg_attach")).toString()
                       : message.value(QStringLiteral("body")).toString();
    // Empty text, including that of a non-text message without a body, shows as a placeholder.
    if (text.isEmpty()) {
        text = QStringLiteral("[暂不支持的消息]");
    }
    // An acknowledged own message first tries to confirm the pending copy that send added; a new
    // line is added only when none matches or the message is not an own acknowledgement. The
    // report goes out either way.
    if (!acknowledged || from != account_ || !window_->confirmOwn(text, time)) {
        window_->addMessage(from, message.value(QStringLiteral("from_nick")).toString(),
                            message.value(QStringLiteral("from_avator")).toString(), time, text);
    }
    report(from, text);
}

void RoomPresenter::onNotification(const QString& data) {
    if (!window_ || roomId_ == 0 || entering_) {
        return;
    }
    const QJsonObject notification = objectOf(data);
    const int id = notification.value(QStringLiteral("id")).toInt();
    const QStringList targets = textsOf(notification.value(QStringLiteral("target")));
    const QStringList nicks = textsOf(notification.value(QStringLiteral("tarNick")));
    QStringList unknown;
    for (int i = 0; i < targets.size(); ++i) {
        const QString& account = targets[i];
        // Nicks pair with targets by position; a missing or empty nick falls back to the account.
        const QString nick = i < nicks.size() && !nicks[i].isEmpty() ? nicks[i] : account;
        if (id == kMemberEntered) {
            if (!window_->hasMember(account)) {
                unknown << account;
            }
            window_->setMember(account, nick, QString(), true);
            window_->addNotice(nick + QStringLiteral(" 进入了聊天室"));
        } else if (id == kMemberExited) {
            window_->setMemberOnline(account, false);
            window_->addNotice(nick + QStringLiteral(" 离开了聊天室"));
        } else if (id == kMemberKicked) {
            window_->setMemberOnline(account, false);
            window_->addNotice(nick + QStringLiteral(" 被移出了聊天室"));
        }
    }
    if (id == kMemberEntered || id == kMemberExited || id == kMemberKicked) {
        emit membersChanged(roomId_);
    }
    // The notification names a newcomer; the room knows the rest (the avatar).
    if (!unknown.isEmpty()) {
        // The answer comes back as RoomMembersByIds, which onMembers applies without touching the
        // entry count.
        QNIM::insChatroom()->queryMembersByIds(roomId_, unknown);
    }
}

void RoomPresenter::onExited(const QString& data) {
    const int reason = objectOf(data).value(QStringLiteral("exit_reason")).toInt();
    // A pending requested exit is reported as "left" even though roomId_ is already 0; any other
    // exit while a room is in play is reported as "kicked" with the facade's reason.
    if (leaving_ != 0) {
        const qint64 left = leaving_;
        leaving_ = 0;
        emit happened(QStringLiteral("left %1").arg(left));
        emit membersChanged(left);
        return;
    }
    if (!window_ || roomId_ == 0) {
        return;
    }
    window_->setKickedOut(reason);
    emit happened(QStringLiteral("kicked %1 %2").arg(roomId_).arg(reason));
    emit membersChanged(roomId_);
}

void RoomPresenter::send(const QString& text) {
    if (!window_ || roomId_ == 0 || entering_) {
        return;
    }
    // Shown at once as pending; the facade's send acknowledgement later confirms it through
    // onMessage.
    window_->addOwnPending(account_, self_.name, self_.avatar, text);
    const QByteArray utf8 = text.toUtf8();
    QNIM::insChatroom()->sendTextMsg(roomId_, "", utf8.constData());
}

void RoomPresenter::failEnter(int code) {
    // Reported with roomId_ before it is cleared; the window stays open, showing the failure code.
    emit happened(QStringLiteral("enter-failed %1 %2").arg(roomId_).arg(code));
    if (window_) {
        window_->setEnterFailed(code);
    }
    entering_ = false;
    roomId_ = 0;
}

void RoomPresenter::closeWindow() {
    if (window_) {
        // Closed from here: its close must not ask to leave again.
        disconnect(window_, &RoomWindow::exitRequested, this, nullptr);
        window_->close();
    }
}

void RoomPresenter::report(const QString& account, const QString& text) {
    // Gives "room <id> <sender>: <text>", with the sender and the text each flattened to one line.
    emit happened(
        QStringLiteral("room %1 %2: %3").arg(roomId_).arg(oneLine(account), oneLine(text)));
}
