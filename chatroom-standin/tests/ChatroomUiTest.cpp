#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <msghub/MsgHub.h>
#include <vekim/IVekIM.h>

#include "ChatroomUi.h"
#include "ContactsWindow.h"
#include "LoginCache.h"
#include "LoginForm.h"
#include "NimControl.h"
#include "ShowLoginForm.h"
#include "StandInUser.h"

namespace {

// Each qWait(5) processes events, so queued signals and timers run between two checks; done is
// checked before the time, so a condition that is already true returns true at once.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.hasExpired(timeoutMs)) {
            return false;
        }
        QTest::qWait(5);
    }
    return true;
}

// Runs the event loop until something ends it, at most timeoutMs; true when
// it was ended before the time was up.
bool loopEndsWithin(int timeoutMs) {
    // A timer that fires exits with 99, so a loop that ended with 0 was ended by something else.
    bool timedOut = false;
    QTimer::singleShot(timeoutMs, qApp, [&] {
        timedOut = true;
        QCoreApplication::exit(99);
    });
    const int code = QApplication::exec();
    // True only when the loop ended with 0 before the timer fired.
    return !timedOut && code == 0;
}

TEST(LoginForm, AskForAnAccountAndPassOnTheEnvironmentChosen) {
    LoginForm form;
    QSignalSpy requested(&form, &LoginForm::loginRequested);
    // The default environment is the third entry, whose data is 2.
    EXPECT_EQ(form.environmentBox()->currentData().toInt(), 2);

    // An account of spaces only counts as empty: no signal, and an error is shown.
    form.accountField()->setText(QStringLiteral("   "));
    form.loginButton()->click();
    EXPECT_EQ(requested.count(), 0);
    EXPECT_FALSE(form.errorText().isEmpty());
    // Correcting the account takes the error away before the next try.
    QTest::keyClicks(form.accountField(), QStringLiteral("a"));
    EXPECT_TRUE(form.errorText().isEmpty());
    form.accountField()->setText(QString());
    form.loginButton()->click();
    EXPECT_FALSE(form.errorText().isEmpty());
    // A setText from code leaves the error in place; only the typed change above cleared it.
    form.accountField()->setText(QStringLiteral("set by the program, not typed"));
    EXPECT_FALSE(form.errorText().isEmpty());

    // The user picks an environment by its name; the program gets its index.
    struct Case {
        const char* typed;
        const char* environment;
        int env;
    };
    QComboBox* environments = form.environmentBox();
    ASSERT_EQ(environments->count(), 3);
    EXPECT_EQ(environments->currentText(), QStringLiteral("开发环境"));
    // " alice " shows the trimming: the signal carries "alice" along with the chosen environment's
    // data.
    for (const Case& c : {Case{" alice ", "正式环境", 0}, Case{"bob", "测试环境", 1},
                          Case{"carol", "开发环境", 2}}) {
        SCOPED_TRACE(c.environment);
        requested.clear();
        form.accountField()->setText(QString::fromUtf8(c.typed));
        ASSERT_GE(environments->findText(QString::fromUtf8(c.environment)), 0);
        environments->setCurrentIndex(environments->findText(QString::fromUtf8(c.environment)));
        form.loginButton()->click();
        ASSERT_EQ(requested.count(), 1);
        EXPECT_EQ(requested[0][0].toString(), QString::fromUtf8(c.typed).trimmed());
        EXPECT_EQ(requested[0][1].toInt(), c.env);
        EXPECT_TRUE(form.errorText().isEmpty());
    }

    requested.clear();
    // Return in the account field submits too, here with "carol" left over from the last case.
    QTest::keyClick(form.accountField(), Qt::Key_Return);
    EXPECT_EQ(requested.count(), 1);
}

TEST(LoginForm, ClosingIsReported) {
    LoginForm form;
    QSignalSpy closed(&form, &LoginForm::closed);
    form.show();
    form.close();
    EXPECT_EQ(closed.count(), 1);
}

TEST(ContactsWindow, ChatsOpenOnlyOnceOnline) {
    ContactsWindow window(QStringLiteral("alice"));
    QSignalSpy requested(&window, &ContactsWindow::openRequested);
    // The list starts with the single contact "echo", and the chat button stays off until
    // setOnline(true); an activation while offline requests nothing.
    ASSERT_EQ(window.contactList()->count(), 1);
    QListWidgetItem* echo = window.contactList()->item(0);
    EXPECT_EQ(echo->text(), QStringLiteral("echo"));

    EXPECT_FALSE(window.chatButton()->isEnabled());
    emit window.contactList()->itemActivated(echo);
    EXPECT_EQ(requested.count(), 0);

    window.setOnline(true);
    emit window.contactList()->itemActivated(echo);
    // The typed peer is trimmed as well: " dave " is requested as "dave".
    window.peerField()->setText(QStringLiteral(" dave "));
    window.chatButton()->click();
    ASSERT_EQ(requested.count(), 2);
    EXPECT_EQ(requested[0][0].toString(), QStringLiteral("echo"));
    EXPECT_EQ(requested[1][0].toString(), QStringLiteral("dave"));

    // An empty peer requests nothing and shows an error.
    window.peerField()->clear();
    window.chatButton()->click();
    EXPECT_EQ(requested.count(), 2);
    EXPECT_FALSE(window.errorText().isEmpty());

    QSignalSpy closed(&window, &ContactsWindow::closed);
    window.close();
    EXPECT_EQ(closed.count(), 1);
}

TEST(StandInUser, EachAccountHasItsOwnLastingIdentity) {
    const UserInfo alice = StandInUser::forAccount(QStringLiteral("alice"));
    EXPECT_EQ(alice.name, QStringLiteral("alice"));
    // The uid has 8 characters and is the same on every call for an account; the token repeats
    // too.
    EXPECT_EQ(alice.uid.size(), 8);
    EXPECT_EQ(alice.uid, StandInUser::uidOf(QStringLiteral("alice")));
    EXPECT_EQ(alice.avatar, StandInUser::avatarOf(QStringLiteral("alice")));
    EXPECT_TRUE(alice.avatar.startsWith(QStringLiteral("https://")));
    EXPECT_NE(StandInUser::avatarOf(QStringLiteral("bob")), alice.avatar);
    EXPECT_EQ(alice.userId, alice.uid);
    EXPECT_FALSE(alice.token.isEmpty());
    EXPECT_NE(StandInUser::uidOf(QStringLiteral("bob")), alice.uid);
    EXPECT_EQ(StandInUser::forAccount(QStringLiteral("alice")).token, alice.token);
}

// The cases below share the library's one session; before a login first.
TEST(ChatroomUi, ClosingTheLoginFormBeforeALoginEndsTheEventLoop) {
    bool called = false;
    // The callback must not run when the form is closed without a login.
    ShowLoginForm([&](int) { called = true; });
    LoginForm* form = ChatroomUi::ins()->loginForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    // The timer fires only once exec is running, and with the form as its context it is dropped if
    // the form goes first.
    QTimer::singleShot(20, form, &QWidget::close);
    EXPECT_TRUE(loopEndsWithin(5000));
    EXPECT_FALSE(called);
    // The form is gone with its window.
    EXPECT_EQ(ChatroomUi::ins()->loginForm(), nullptr);
}

TEST(ChatroomUi, ALoginHandsOverLogsInToImAndOffersChats) {
    NimControl nim;
    ASSERT_TRUE(nim.loaded());
    // Clears what nim has recorded, so the login calls counted below come from this case alone.
    nim.reset();
    QList<int> envs;
    QList<bool> onGuiThread;
    // Records the environment and whether the callback ran on the GUI thread.
    ShowLoginForm([&](int env) {
        envs << env;
        onGuiThread << (QThread::currentThread() == qApp->thread());
        // What the program does with the environment: start the IM client.
        MsgHub::ins()->initNIM(QStringLiteral("0123456789abcdef0123456789abcdef"));
    });
    LoginForm* form = ChatroomUi::ins()->loginForm();
    ASSERT_NE(form, nullptr);
    form->accountField()->setText(QStringLiteral("alice"));
    // The second entry, which the callback is expected to receive as environment 1.
    form->environmentBox()->setCurrentIndex(1);
    form->loginButton()->click();

    EXPECT_EQ(envs, QList<int>{1});
    EXPECT_EQ(onGuiThread, QList<bool>{true});
    const UserInfo cached = LoginCache::ins()->userInfo(true);
    EXPECT_EQ(cached.name, QStringLiteral("alice"));
    EXPECT_EQ(cached.uid, StandInUser::uidOf(QStringLiteral("alice")));
    EXPECT_FALSE(form->isVisible());
    ContactsWindow* contacts = ChatroomUi::ins()->contacts();
    ASSERT_NE(contacts, nullptr);
    EXPECT_TRUE(contacts->isVisible());

    // The IM login runs after the hand-over, with the account typed.
    ASSERT_TRUE(waitUntil([&] { return contacts->chatButton()->isEnabled(); }));
    EXPECT_EQ(contacts->statusText(), QStringLiteral("在线"));
    // Exactly one nim_client_login call, whose second argument is the typed account.
    const Json::Value logins = nim.calls("nim_client_login");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0][1].asString(), "alice");

    // A second login through the form changes nothing.
    form->loginButton()->click();
    EXPECT_EQ(envs.size(), 1);

    // Chatting with one's own account is refused with an error, and no session opens.
    contacts->peerField()->setText(QStringLiteral("alice"));
    contacts->chatButton()->click();
    EXPECT_FALSE(contacts->errorText().isEmpty());
    EXPECT_FALSE(VEKIM::ins()->isSessionOpen(QStringLiteral("alice")));
    // Activating "echo" opens its session and clears the earlier error.
    emit contacts->contactList()->itemActivated(contacts->contactList()->item(0));
    EXPECT_TRUE(VEKIM::ins()->isSessionOpen(QStringLiteral("echo")));
    EXPECT_TRUE(contacts->errorText().isEmpty());

    // Each account chatted with stays in the list for the rest of the run, once.
    auto listed = [contacts] {
        QStringList names;
        for (int i = 0; i < contacts->contactList()->count(); ++i) {
            names << contacts->contactList()->item(i)->text();
        }
        return names;
    };
    // "dave" comes twice but is listed once, and the names stay in the order they were first
    // chatted with.
    for (const char* peer : {"dave", "erin", "dave"}) {
        contacts->peerField()->setText(QString::fromUtf8(peer));
        contacts->chatButton()->click();
    }
    EXPECT_EQ(listed(), (QStringList{"echo", "dave", "erin"}));
    EXPECT_TRUE(VEKIM::ins()->isSessionOpen(QStringLiteral("erin")));

    // Closing the contacts ends the loop; the windows go with it.
    QTimer::singleShot(20, contacts, &QWidget::close);
    EXPECT_TRUE(loopEndsWithin(5000));
    EXPECT_EQ(ChatroomUi::ins()->contacts(), nullptr);

    // Shuts down the IM session and the message hub, in that order, once the windows are gone.
    VEKIM::ins()->release();
    MsgHub::ins()->quit();
}

}  // namespace
