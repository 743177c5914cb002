#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include <talkglue/NIMNotification.h>

#include "UserInfo.h"

class ContactsWindow;
class LoginForm;
class RoomPresenter;

// The chat-room library's side of a session: the login form, the hand-over to
// the program after a login, the IM login, and the contacts window from which
// chat rooms are entered and private chats are opened. Closing the login form
// before a login, or the contacts window after one, ends the program's event
// loop.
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

public slots:
    // Opens a private chat with the account, as the contacts window's button
    // does.
    void openChat(const QString& peer);
    // A home page window's page has shown itself under this title.
    void homePageShown(const QString& title);

signals:
    // What happened, as one short line ("shown login", "handed-over 1",
    // "im 3", "opened echo", "home-page echo 的主页", and those of
    // RoomPresenter), for whoever watches from outside.
    void happened(const QString& what);

private slots:
    void onLoginRequested(const QString& account, int env);
    void onClientNotify(QNIM::NIMNotification type, const QString& data);

private:
    explicit ChatroomUi(QObject* parent);
    void closeWindows();

    std::function<void(int)> onLoggedIn_;
    QPointer<LoginForm> loginForm_;
    QPointer<ContactsWindow> contacts_;
    QPointer<RoomPresenter> rooms_;
    UserInfo self_;
    QString account_;
    // Accounts chatted with, by user id.
    QHash<QString, QString> peers_;
    bool loggedIn_ = false;
};
