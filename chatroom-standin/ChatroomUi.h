#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include <msghub/IMNotify.h>
#include <talkglue/NIMNotification.h>

#include "UserInfo.h"

namespace VEKIM {
class IVekIM;
}

class ContactsWindow;
class LoginForm;
class RoomPresenter;

// The chat-room library's side of a session: the login form, the hand-over to
// the program after a login, the IM login, and the contacts window from which
// chat rooms are entered and private chats are opened. Closing the login form
// before a login, or the contacts window after one, ends the program's event
// loop. A message whose chat is not in front of the user marks its sender in
// the contacts window with the count of such messages, until the chat is
// opened, and asks the private-chat window for the new-message sound, once
// for a burst of messages.
class ChatroomUi : public QObject {
    Q_OBJECT

public:
    // One per application, created on first use.
    static ChatroomUi* ins();

    void showLoginForm(std::function<void(int)> onLoggedIn);

    LoginForm* loginForm() const;
    ContactsWindow* contacts() const;
    // The user's chat room; null before a login.
    RoomPresenter* rooms() const;
    // Asks the runtime again which rooms there are and lists them.
    void refreshRooms();
    bool loggedIn() const { return loggedIn_; }
    // The account of a user this session knows by user id (the user's own,
    // or one chatted with); empty for anyone else.
    QString accountOf(const QString& uid) const;
    // The private-chat window the library opens chats in and asks for the
    // sound; the process's own (VEKIM::ins()) unless another is given, which
    // must outlive this object's use of it.
    void setPrivateChat(VEKIM::IVekIM* chat);
    // Messages of the peer not yet seen in the open chat.
    int unread(const QString& peer) const { return unread_.value(peer); }

    // Messages closer together than this are one burst: one sound.
    static constexpr int kBurstGapMs = 2000;

public slots:
    // Opens a private chat with the account, as the contacts window's button
    // does.
    void openChat(const QString& peer);
    // A home page window's page has shown itself under this title.
    void homePageShown(const QString& title);

signals:
    // What happened, as one short line ("shown login", "handed-over 1",
    // "im 3", "opened echo", "home-page echo 的主页", "unread bob 2" (the
    // count of messages not yet seen from an account), and those of
    // RoomPresenter), for whoever watches from outside.
    void happened(const QString& what);

private slots:
    void onLoginRequested(const QString& account, int env);
    void onClientNotify(QNIM::NIMNotification type, const QString& data);
    void onHubNotify(IMNotify notify, const QString& data, bool isCrossProc);

private:
    explicit ChatroomUi(QObject* parent);
    void closeWindows();
    // Whether the chat with the peer is the one the user has in front.
    bool chatInFront(const QString& peer) const;
    void clearUnread(const QString& peer);
    // Takes the mark off the chat the user has come to, if any.
    void clearChatInFront();

    std::function<void(int)> onLoggedIn_;
    QPointer<LoginForm> loginForm_;
    QPointer<ContactsWindow> contacts_;
    QPointer<RoomPresenter> rooms_;
    UserInfo self_;
    QString account_;
    // Accounts chatted with, by user id.
    QHash<QString, QString> peers_;
    // Messages not yet seen, by peer account.
    QHash<QString, int> unread_;
    // Since the last message not seen; invalid before the first.
    QElapsedTimer sinceUnread_;
    VEKIM::IVekIM* chat_ = nullptr;
    bool loggedIn_ = false;
};
