#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "NIMNotification.h"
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

signals:
    // What happened, as one short line ("shown login", "handed-over 1",
    // "im 3", "opened echo", and those of RoomPresenter), for whoever watches
    // from outside.
    void happened(const QString& what);

private slots:
    void onLoginRequested(const QString& account, int env);
    void onOpenRequested(const QString& peer);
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
    bool loggedIn_ = false;
};
