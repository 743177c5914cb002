// A chat room end to end in one process: the login form, the contacts
// window's rooms, the room window, the chat-room facade and binding, and the
// stand-in runtimes loaded from disk. The library has one session per
// process, so this program holds this one flow.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <msghub/MsgHub.h>
#include <talkglue/INimChatroom.h>

#include "ChatroomUi.h"
#include "ContactsWindow.h"
#include "LoginForm.h"
#include "NimControl.h"
#include "RoomPage.h"
#include "RoomPresenter.h"
#include "RoomWindow.h"
#include "ShowLoginForm.h"
#include "WrappingText.h"

namespace {

// The texts of the room window's message rows, in order.
QStringList shownTexts(RoomWindow* window) {
    QStringList texts;
    QListWidget* list = window->messageList();
    for (int i = 0; i < list->count(); ++i) {
        QString row;
        for (QWidget* widget : list->itemWidget(list->item(i))->findChildren<QWidget*>()) {
            auto* label = qobject_cast<QLabel*>(widget);
            auto* wrapped = qobject_cast<WrappingText*>(widget);
            const QString text = label     ? label->text()
                                 : wrapped ? wrapped->toPlainText()
                                           : QString();
            if (!text.isEmpty()) {
                row += (row.isEmpty() ? "" : "|") + text;
            }
        }
        texts << row;
    }
    return texts;
}

bool shows(RoomWindow* window, const QString& part) {
    for (const QString& row : shownTexts(window)) {
        if (row.contains(part)) {
            return true;
        }
    }
    return false;
}

TEST(RoomFlow, EnterTalkBePutOutAndLeave) {
    NimControl im;
    NimControl rooms("nim_chatroom.dll");
    ASSERT_TRUE(im.loaded());
    ASSERT_TRUE(rooms.loaded());
    im.reset();
    rooms.reset();

    ShowLoginForm([](int) {
        // What the program does at the hand-over.
        MsgHub::ins()->initNIM(QStringLiteral("0123456789abcdef0123456789abcdef"));
        QNIM::insChatroom()->init();
    });
    ChatroomUi* ui = ChatroomUi::ins();
    QSignalSpy happened(ui, &ChatroomUi::happened);
    auto saw = [&happened](const QString& line) {
        for (const QList<QVariant>& args : happened) {
            if (args.at(0).toString() == line) {
                return true;
            }
        }
        return false;
    };
    ui->loginForm()->accountField()->setText(QStringLiteral("alice"));
    ui->loginForm()->loginButton()->click();
    ContactsWindow* contacts = ui->contacts();
    ASSERT_NE(contacts, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return contacts->roomList()->isEnabled(); }));

    // The runtime's rooms, each with its name, members and announcement.
    ASSERT_EQ(contacts->roomList()->count(), 3);
    const ContactsWindow::Room hall = contacts->rooms().at(0);
    EXPECT_EQ(hall.id, 1001);
    EXPECT_EQ(hall.name, QStringLiteral("新手大厅"));
    EXPECT_EQ(hall.members.size(), 4);
    EXPECT_FALSE(hall.announcement.isEmpty());
    EXPECT_TRUE(contacts->roomList()->item(0)->text().contains(hall.name));

    // Entering: the enter data, the steps, then the window fills.
    emit contacts->roomList()->itemActivated(contacts->roomList()->item(0));
    RoomWindow* window = ui->rooms()->window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->statusText(), QStringLiteral("正在进入…"));
    EXPECT_FALSE(window->input()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return saw(QStringLiteral("entered 1001 5")); }));
    EXPECT_EQ(im.count("nim_plugin_chatroom_request_enter_async"), 1);
    EXPECT_EQ(rooms.count("nim_chatroom_enter"), 1);
    EXPECT_EQ(window->memberCount(), 5);
    for (const char* account : {"alice", "lin", "zhou", "mia", "hao"}) {
        EXPECT_TRUE(window->isMemberOnline(QString::fromLatin1(account))) << account;
    }
    EXPECT_TRUE(window->announcementText().contains(hall.announcement));
    EXPECT_EQ(window->statusText(), QStringLiteral("在线 · 5 人"));
    EXPECT_TRUE(window->input()->isEnabled());
    // The contacts window counts the user in.
    EXPECT_TRUE(QTest::qWaitFor([&] { return contacts->roomMembers(1001) == 5; }));
    // Entered from the contacts window: what the user types goes to the room.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == window->input(); }));

    // A member of the room welcomes the user.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shows(window, QStringLiteral("欢迎 alice 来到新手大厅")); }));

    // The user's message: shown at once, marked until acknowledged, answered.
    // What a keyboard and an input method would leave in the field.
    window->input()->insert(QStringLiteral("<b>大家好</b>"));
    QTest::keyClick(window->input(), Qt::Key_Return);
    EXPECT_TRUE(window->input()->text().isEmpty());
    EXPECT_EQ(window->pendingCount(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->pendingCount() == 0; }));
    EXPECT_TRUE(saw(QStringLiteral("room 1001 alice: <b>大家好</b>")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shows(window, QStringLiteral("「<b>大家好</b>」")); }));
    const Json::Value sent = rooms.calls("nim_chatroom_send_msg");
    ASSERT_EQ(sent.size(), 1u);
    Json::Value message;
    ASSERT_TRUE(Json::Reader().parse(sent[0][1].asString(), message));
    EXPECT_EQ(message["msg_attach"].asString(), "<b>大家好</b>");
    EXPECT_EQ(message["msg_type"].asInt(), 0);

    // Members come and go, and the list says who is in.
    Json::Value tick;
    tick["room_id"] = 1001;
    ASSERT_TRUE(rooms.event("room_tick", tick));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isMemberOnline(QStringLiteral("lin")); }));
    EXPECT_TRUE(shows(window, QStringLiteral("林晓 离开了聊天室")));
    EXPECT_EQ(window->memberCount(), 5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return contacts->roomMembers(1001) == 4; }));
    Json::Value newcomer;
    newcomer["room_id"] = 1001;
    newcomer["account_id"] = "nova";
    newcomer["nick"] = "诺瓦";
    ASSERT_TRUE(rooms.event("member_enter", newcomer));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMemberOnline(QStringLiteral("nova")); }));
    EXPECT_TRUE(shows(window, QStringLiteral("诺瓦 进入了聊天室")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return contacts->roomMembers(1001) == 5; }));

    // The link goes and comes back.
    Json::Value link;
    link["room_id"] = 1001;
    link["condition"] = 1;
    ASSERT_TRUE(rooms.event("link_condition", link));
    ASSERT_TRUE(QTest::qWaitFor([&] { return saw(QStringLiteral("link 1001 1")); }));
    EXPECT_EQ(window->statusText(), QStringLiteral("连接已断开，正在重连…"));
    link["condition"] = 0;
    ASSERT_TRUE(rooms.event("link_condition", link));
    ASSERT_TRUE(QTest::qWaitFor([&] { return saw(QStringLiteral("link 1001 0")); }));
    EXPECT_TRUE(window->statusText().startsWith(QStringLiteral("在线")));

    // Put out of the room: the window says so and takes no more input.
    Json::Value kick;
    kick["room_id"] = 1001;
    kick["reason"] = 2;
    ASSERT_TRUE(rooms.event("kicked_out", kick));
    ASSERT_TRUE(QTest::qWaitFor([&] { return saw(QStringLiteral("kicked 1001 2")); }));
    EXPECT_EQ(window->statusText(), QStringLiteral("你已被移出聊天室"));
    EXPECT_FALSE(window->input()->isEnabled());
    EXPECT_FALSE(window->sendButton()->isEnabled());

    // What the room's page sends is reported as one line of bounded length.
    const QString huge = QStringLiteral("{\"note\":\"") + QString(100000, QLatin1Char('x')) +
                         QStringLiteral("\n\"}");
    emit window->page()->pageCalled(QStringLiteral("V8_Extern_NewFrame"), huge);
    const QString reported = happened.last().at(0).toString();
    EXPECT_TRUE(reported.startsWith(QStringLiteral("page 1001 {\"note\":\"xxx")));
    EXPECT_LE(reported.size(), 520);

    // The exit leaves the room and closes the window.
    QPointer<RoomWindow> closing(window);
    window->exitButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return saw(QStringLiteral("left 1001")); }));
    // The user is counted out again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return contacts->roomMembers(1001) == 4; }));
    EXPECT_TRUE(closing.isNull());
    EXPECT_EQ(ui->rooms()->roomId(), 0);
    EXPECT_EQ(rooms.count("nim_chatroom_exit"), 1);

    // A room's messages after leaving are not shown anywhere.
    Json::Value late;
    late["room_id"] = 1001;
    late["from_id"] = "lin";
    late["msg_attach"] = "还在吗";
    const int before = happened.count();
    ASSERT_TRUE(rooms.event("message", late));
    QTest::qWait(100);
    for (int i = before; i < happened.count(); ++i) {
        EXPECT_FALSE(happened[i][0].toString().startsWith(QStringLiteral("room 1001")));
    }

    // Closing the contacts ends the loop.
    QTimer::singleShot(20, contacts, &QWidget::close);
    EXPECT_EQ(QApplication::exec(), 0);
    MsgHub::ins()->quit();
    QNIM::insChatroom()->cleanup();
}

}  // namespace
