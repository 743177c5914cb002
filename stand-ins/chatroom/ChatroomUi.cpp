#include "ChatroomUi.h"

#include <QApplication>

#include "ContactsWindow.h"
#include "ControlChannel.h"
#include "HomePage.h"
#include "INimClient.h"
#include "IVekIM.h"
#include "LoginCache.h"
#include "LoginForm.h"
#include "MsgHub.h"
#include "StandInUser.h"

// Creates a new object if an earlier one was destroyed, since the QPointer clears itself.
// Parenting to qApp ties the object's life to the application.
ChatroomUi* ChatroomUi::ins() {
    static QPointer<ChatroomUi> ui;
    if (!ui) {
        ui = new ChatroomUi(qApp);
    }
    return ui;
}

ChatroomUi::ChatroomUi(QObject* parent) : QObject(parent) {
    // The windows go before the application does.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &ChatroomUi::closeWindows);
    connect(QNIM::insIMClient(), &QNIM::INimClient::sig_client, this, &ChatroomUi::onClientNotify);
    // The control channel is made only when asked for and is owned by this object as its parent.
    if (ControlChannel::wanted()) {
        new ControlChannel(this);
    }
}

LoginForm* ChatroomUi::loginForm() const {
    return loginForm_;
}

ContactsWindow* ChatroomUi::contacts() const {
    return contacts_;
}

// Each call replaces the callback, while the form is built once and then shown again. Closing the
// form before any login has happened quits the application.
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

// Only the first request counts. loggedIn_ is set before anything else, so later requests, and the
// form's closed handler, see the login as done.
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
    connect(contacts_, &ContactsWindow::openRequested, this, &ChatroomUi::onOpenRequested);
    connect(contacts_, &ContactsWindow::closed, this, [] { QCoreApplication::quit(); });
    contacts_->show();
    loginForm_->hide();

    // The program starts IM for the chosen environment; then the user logs in.
    if (onLoggedIn_) {
        // Calls a copy, so the callback may replace onLoggedIn_, for example through
        // showLoginForm, without destroying the function while it runs.
        const std::function<void(int)> handOver = onLoggedIn_;
        handOver(env);
    }
    emit happened(QStringLiteral("handed-over %1").arg(env));
    MsgHub::ins()->login(account);
}

void ChatroomUi::onOpenRequested(const QString& peer) {
    if (!contacts_) {
        return;
    }
    // A chat with one's own account is refused with an error in the contacts window; otherwise any
    // earlier error is cleared before the session opens.
    if (peer == account_) {
        contacts_->setError(QStringLiteral("That is your own account."));
        return;
    }
    contacts_->setError(QString());
    VEKIM::ins()->openSession(StandInUser::uidOf(peer), peer, peer, QString(), self_.uid, account_,
                              self_.avatar, true);
    HomePage::attachToPrivateChat();
    emit happened(QStringLiteral("opened ") + peer);
}

// Every notification is reported through happened, even before the contacts window exists; status
// updates need that window.
void ChatroomUi::onClientNotify(QNIM::NIMNotification type, const QString& data) {
    emit happened(QStringLiteral("im %1").arg(int(type)));
    if (!contacts_) {
        return;
    }
    switch (type) {
        case QNIM::LoggingIn:
            contacts_->setStatus(QStringLiteral("Connecting…"));
            break;
        case QNIM::LoggedIn:
            contacts_->setStatus(QStringLiteral("Online"));
            contacts_->setOnline(true);
            break;
        case QNIM::LoginFailed:
        case QNIM::ReloginFailed:
            contacts_->setStatus(QStringLiteral("Could not log in (%1)").arg(data));
            contacts_->setOnline(false);
            break;
        case QNIM::ReloginRetrying:
        case QNIM::Disconnected:
            contacts_->setStatus(QStringLiteral("Connection lost, reconnecting…"));
            break;
        case QNIM::KickedOut:
            contacts_->setStatus(QStringLiteral("Logged in elsewhere; this session ended"));
            contacts_->setOnline(false);
            break;
        case QNIM::LoggedOut:
            contacts_->setStatus(QStringLiteral("Logged out"));
            contacts_->setOnline(false);
            break;
        default:
            break;
    }
}

// Runs on aboutToQuit, so both windows are deleted while the application is still running.
void ChatroomUi::closeWindows() {
    delete contacts_;
    delete loginForm_;
}
