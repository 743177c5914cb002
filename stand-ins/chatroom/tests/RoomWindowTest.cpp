// The room window on its own: what it shows of what it is told, and what it
// asks for.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "AvatarInitials.h"
#include "AvatarView.h"
#include "RoomWindow.h"

namespace {

// Tests RoomWindow on its own, with no room runtime behind it: each test calls the window's
// setters as a presenter would and checks its status text, member and message rows, input state
// and the sendRequested and exitRequested signals. labelsOfRow gathers the texts of every label in
// one message row, so a row's state, such as its sending marker or its time, is checked by text.
// Each test builds its own window on the stack, so no state passes between tests.
QStringList labelsOfRow(QListWidget* list, int row) {
    QStringList texts;
    for (QLabel* label : list->itemWidget(list->item(row))->findChildren<QLabel*>()) {
        texts << label->text();
    }
    return texts;
}

TEST(RoomWindow, ShowsEntryMembersAndStateAsTold) {
    RoomWindow window(1001, QStringLiteral("新手大厅"));
    EXPECT_EQ(window.roomId(), 1001);
    // Before setEntered the window shows its entering status and keeps the input disabled.
    EXPECT_EQ(window.statusText(), QStringLiteral("正在进入…"));
    EXPECT_FALSE(window.input()->isEnabled());

    window.setEntered(QStringLiteral("新手大厅"), QStringLiteral("请文明聊天"));
    EXPECT_TRUE(window.input()->isEnabled());
    EXPECT_EQ(window.announcementText(), QStringLiteral("公告：请文明聊天"));
    window.setMember(QStringLiteral("alice"), QStringLiteral("alice"), QString(), true);
    window.setMember(QStringLiteral("lin"), QStringLiteral("林晓"), QString(), true);
    window.setMember(QStringLiteral("zhou"), QStringLiteral("周舟"), QString(), false);
    // An empty account is ignored, so the rows are alice, lin and zhou: three.
    window.setMember(QString(), QStringLiteral("nobody"), QString(), true);  // no account: no row
    EXPECT_EQ(window.memberCount(), 3);
    // The status counts online members only: alice and lin online, zhou offline, so 2.
    EXPECT_EQ(window.statusText(), QStringLiteral("在线 · 2 人"));

    // The same account again updates its row.
    window.setMember(QStringLiteral("zhou"), QStringLiteral("周周"), QString(), true);
    EXPECT_EQ(window.memberCount(), 3);
    EXPECT_TRUE(window.isMemberOnline(QStringLiteral("zhou")));
    window.setMemberOnline(QStringLiteral("lin"), false);
    // An unknown account is ignored and adds no row.
    window.setMemberOnline(QStringLiteral("ghost"), true);
    EXPECT_FALSE(window.isMemberOnline(QStringLiteral("lin")));
    EXPECT_FALSE(window.hasMember(QStringLiteral("ghost")));
    // Now lin is offline and zhou online, so the count is still 2: alice and zhou.
    EXPECT_EQ(window.statusText(), QStringLiteral("在线 · 2 人"));

    window.setLinkLost(true);
    // A lost link replaces the member count in the status until it is restored.
    EXPECT_EQ(window.statusText(), QStringLiteral("连接已断开，正在重连…"));
    window.setLinkLost(false);
    window.setKickedOut(5);
    EXPECT_EQ(window.statusText(), QStringLiteral("你已被移出聊天室"));
    // Being kicked out disables the input again, as before entering.
    EXPECT_FALSE(window.input()->isEnabled());

    RoomWindow failed(1002, QStringLiteral("电影夜谈"));
    failed.setEnterFailed(404);
    // A failed entry shows its code in the status.
    EXPECT_EQ(failed.statusText(), QStringLiteral("进入失败（404）"));
    EXPECT_FALSE(failed.sendButton()->isEnabled());
}

TEST(RoomWindow, MembersAndMessagesShowTheirAccountsInitials) {
    RoomWindow window(1001, QStringLiteral("新手大厅"));
    window.setEntered(QString(), QString());
    // Avatar addresses are given, yet the views show initials pictures made from the account: 28
    // px for a member row, 36 px for a message.
    window.setMember(QStringLiteral("lin"), QStringLiteral("林晓"),
                     QStringLiteral("http://img.invalid/lin.png"), true);
    window.addMessage(QStringLiteral("zhou"), QStringLiteral("周舟"),
                      QStringLiteral("http://img.invalid/zhou.png"), 0, QStringLiteral("hi"));
    QStringList shown;
    for (AvatarView* view : window.findChildren<AvatarView*>()) {
        shown << view->avatarPath();
    }
    // Sorted, so the order findChildren returns does not matter.
    shown.sort();
    QStringList expected{
        AvatarInitials::pictureFile(QStringLiteral("lin"), AvatarInitials::pixelsFor(28)),
        AvatarInitials::pictureFile(QStringLiteral("zhou"), AvatarInitials::pixelsFor(36))};
    expected.sort();
    EXPECT_EQ(shown, expected);
}

TEST(RoomWindow, OwnMessagesWaitForTheirAcknowledgementInTheOrderSent) {
    RoomWindow window(1001, QStringLiteral("新手大厅"));
    window.setEntered(QString(), QString());
    QSignalSpy send(&window, &RoomWindow::sendRequested);

    // The text is trimmed before sending and the input cleared; the blank one that follows sends
    // nothing, so one signal with "ok".
    window.input()->setText(QStringLiteral("  ok  "));
    window.sendButton()->click();
    EXPECT_TRUE(window.input()->text().isEmpty());
    window.input()->setText(QStringLiteral("   "));
    window.sendButton()->click();
    ASSERT_EQ(send.count(), 1);
    EXPECT_EQ(send[0][0].toString(), QStringLiteral("ok"));

    // Two pending rows with the same text; confirmOwn must settle the older one first.
    for (int i = 0; i < 2; ++i) {
        window.addOwnPending(QStringLiteral("alice"), QStringLiteral("alice"), QString(),
                             QStringLiteral("ok"));
    }
    EXPECT_EQ(window.pendingCount(), 2);
    EXPECT_TRUE(labelsOfRow(window.messageList(), 0).contains(QStringLiteral("发送中…")));
    // A text with no pending row confirms nothing and returns false.
    EXPECT_FALSE(window.confirmOwn(QStringLiteral("other"), 0));
    // 2026-12-12 09:30 in local time.
    const qint64 time = QDateTime(QDate(2026, 12, 12), QTime(9, 30)).toMSecsSinceEpoch();
    EXPECT_TRUE(window.confirmOwn(QStringLiteral("ok"), time));
    EXPECT_EQ(window.pendingCount(), 1);
    const QStringList first = labelsOfRow(window.messageList(), 0);
    EXPECT_FALSE(first.contains(QStringLiteral("发送中…")));
    EXPECT_TRUE(first.contains(QStringLiteral("09:30")));
    // The second row, not yet acknowledged, still shows its sending marker.
    EXPECT_TRUE(labelsOfRow(window.messageList(), 1).contains(QStringLiteral("发送中…")));
}

TEST(RoomWindow, TextsFromTheRoomStayText) {
    RoomWindow window(1001, QStringLiteral("<i>room</i>"));
    window.setEntered(QStringLiteral("<i>room</i>"), QStringLiteral("<a href='x'>公告</a>"));
    window.setMember(QStringLiteral("mallory"), QStringLiteral("<b>nick</b>"), QString(), true);
    window.addMessage(QStringLiteral("mallory"), QStringLiteral("<b>nick</b>"), QString(), 0,
                      QStringLiteral("<img src='/etc/passwd'>"));
    window.addNotice(QStringLiteral("<u>notice</u>"));
    int markup = 0;
    for (QLabel* label : window.findChildren<QLabel*>()) {
        // Every label carrying a '<' must be plain text, so markup shows as typed.
        if (label->text().contains(QLatin1Char('<'))) {
            ++markup;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
    // The count proves the texts reached labels at all; with none, the loop would pass without
    // checking anything.
    EXPECT_EQ(markup, 6);
}

TEST(RoomWindow, ClosingOrTheExitButtonAsksToLeave) {
    RoomWindow window(1001, QStringLiteral("新手大厅"));
    QSignalSpy exit(&window, &RoomWindow::exitRequested);
    window.show();
    window.exitButton()->click();
    // The exit button asks to leave once; closing the window asks again.
    EXPECT_EQ(exit.count(), 1);
    window.show();
    window.close();
    EXPECT_EQ(exit.count(), 2);
}

}  // namespace
