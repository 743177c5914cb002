// Messages of chats the user does not have in front: the contacts window
// marks their senders and the private-chat window is asked for the sound,
// once a burst. The library's one session is this program's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <msghub/MsgHub.h>
#include <vekim/IVekIM.h>

#include "ChatroomUi.h"
#include "ContactsWindow.h"
#include "LoginForm.h"
#include "NimControl.h"
#include "ShowLoginForm.h"

namespace {

// The process's private-chat window, with its sound requests counted.
class RecordingChat : public VEKIM::IVekIM {
public:
    void init() override { VEKIM::ins()->init(); }
    void release() override { VEKIM::ins()->release(); }
    void openSession(QString peerUid, QString peerAccount, QString peerName, QString peerAvatar,
                     QString ownUid, QString ownAccount, QString ownAvatar,
                     bool inProcess) override {
        VEKIM::ins()->openSession(peerUid, peerAccount, peerName, peerAvatar, ownUid, ownAccount,
                                  ownAvatar, inProcess);
    }
    void setHomePageHandler(std::function<void(QString)> handler) override {
        VEKIM::ins()->setHomePageHandler(handler);
    }
    void reserved(qint32 value) override { VEKIM::ins()->reserved(value); }
    void playRing() override {
        ++rings;
        VEKIM::ins()->playRing();
    }
    bool isSessionOpen(const QString& sessionId) override {
        return VEKIM::ins()->isSessionOpen(sessionId);
    }
    void sendReadReceipts(const QString& sessionId, bool remote) override {
        VEKIM::ins()->sendReadReceipts(sessionId, remote);
    }
    void setSessionValue(const QString& sessionId, int value) override {
        VEKIM::ins()->setSessionValue(sessionId, value);
    }

    int rings = 0;
};

QWidget* chatWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("SessionForm") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

class Unread : public ::testing::Test {
protected:
    // A message of `from` to the user, through the IM runtime and the hub;
    // returns once the hub has told its listeners.
    void receive(const char* from) {
        QSignalSpy told(MsgHub::ins(), &MsgHub::messageNotify);
        Json::Value message;
        message["client_msg_id"] = QUuid::createUuid().toString().toStdString();
        message["from_id"] = from;
        message["to_accid"] = "alice";
        message["to_type"] = 0;
        message["talk_id"] = from;
        message["msg_type"] = 0;
        message["msg_body"] = "hello";
        message["time"] = Json::Int64(1700000000000);
        Json::Value envelope;
        envelope["rescode"] = 200;
        envelope["feature"] = 0;
        envelope["content"] = message;
        Json::Value reply;
        reply["json"] = envelope;
        ASSERT_TRUE(nim.fire("nim_talk_reg_receive_cb", reply));
        ASSERT_TRUE(QTest::qWaitFor([&] { return told.count() > 0; }));
    }
    static void activate(QWidget* window) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    NimControl nim;
};

TEST_F(Unread, AChatNotInFrontIsMarkedAndRingsOnceABurst) {
    ASSERT_TRUE(nim.loaded());
    nim.reset();
    RecordingChat chat;
    ChatroomUi* ui = ChatroomUi::ins();
    ui->setPrivateChat(&chat);
    ShowLoginForm([](int) {
        MsgHub::ins()->initNIM(QStringLiteral("0123456789abcdef0123456789abcdef"));
        VEKIM::ins()->init();
    });
    ui->loginForm()->accountField()->setText(QStringLiteral("alice"));
    ui->loginForm()->loginButton()->click();
    ContactsWindow* contacts = ui->contacts();
    ASSERT_NE(contacts, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return contacts->chatButton()->isEnabled(); }));

    // The chat with echo in front: its messages are seen as they come.
    emit contacts->contactList()->itemActivated(contacts->contactList()->item(0));
    QWidget* window = chatWindow();
    ASSERT_NE(window, nullptr);
    activate(window);
    receive("echo");
    EXPECT_EQ(ui->unread(QStringLiteral("echo")), 0);
    EXPECT_EQ(contacts->unread(QStringLiteral("echo")), 0);
    EXPECT_EQ(chat.rings, 0);
    // With the emoji picker open over it, the chat is still in front.
    QWidget* picker = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        picker = widget->inherits("EmojiForm") ? widget : picker;
    }
    ASSERT_NE(picker, nullptr);
    picker->show();
    activate(picker);
    receive("echo");
    EXPECT_EQ(contacts->unread(QStringLiteral("echo")), 0);
    EXPECT_EQ(chat.rings, 0);
    picker->hide();
    activate(window);

    // Messages of chats that are not open: marked, one sound for the burst.
    QElapsedTimer burst;
    burst.start();
    receive("bob");
    EXPECT_EQ(chat.rings, 1);
    receive("bob");
    receive("carol");
    receive("bob");
    // One burst, unless a loaded machine spread it over more than the gap.
    if (burst.elapsed() < ChatroomUi::kBurstGapMs) {
        EXPECT_EQ(chat.rings, 1);
    }
    EXPECT_EQ(contacts->unread(QStringLiteral("bob")), 3);
    EXPECT_EQ(contacts->unread(QStringLiteral("carol")), 1);
    EXPECT_EQ(contacts->unread(QStringLiteral("echo")), 0);

    // The open chat behind another window is not in front either; after a
    // quiet while a message is a burst of its own.
    activate(contacts);
    QTest::qWait(ChatroomUi::kBurstGapMs + 200);
    const int ringsBefore = chat.rings;
    receive("echo");
    EXPECT_EQ(contacts->unread(QStringLiteral("echo")), 1);
    EXPECT_EQ(chat.rings, ringsBefore + 1);

    // Back in the chat window, on echo's chat: its mark goes.
    activate(window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return contacts->unread(QStringLiteral("echo")) == 0; }));
    // Opening a chat takes its mark away; the others keep theirs.
    contacts->peerField()->setText(QStringLiteral("bob"));
    contacts->chatButton()->click();
    EXPECT_EQ(contacts->unread(QStringLiteral("bob")), 0);
    EXPECT_EQ(ui->unread(QStringLiteral("bob")), 0);
    EXPECT_EQ(contacts->unread(QStringLiteral("carol")), 1);
    EXPECT_EQ(chat.rings, ringsBefore + 1);

    ui->setPrivateChat(nullptr);
    // Closing the contacts ends the loop; the windows go with it.
    QTimer::singleShot(20, contacts, &QWidget::close);
    EXPECT_EQ(QApplication::exec(), 0);
    VEKIM::ins()->release();
    MsgHub::ins()->quit();
}

}  // namespace
