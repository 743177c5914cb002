// The room window on its own: what it shows of what it is told, and what it
// asks for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>

#include "AvatarInitials.h"
#include "AvatarView.h"
#include "RoomPage.h"
#include "RoomWindow.h"
#include "WrappingText.h"

namespace {

// The texts a row shows, labels and wrapped texts alike, in order.
QStringList labelsOfRow(QListWidget* list, int row) {
    QStringList texts;
    for (QWidget* widget : list->itemWidget(list->item(row))->findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            texts << label->text();
        } else if (auto* text = qobject_cast<WrappingText*>(widget)) {
            texts << text->toPlainText();
        }
    }
    return texts;
}

// True when the document shows nothing but characters: no image, no link,
// no formatting from markup.
bool onlyCharacters(const QTextDocument* document) {
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat() || format.isAnchor() ||
                format.fontWeight() > QFont::Normal) {
                return false;
            }
        }
    }
    return true;
}

TEST(RoomWindow, ShowsEntryMembersAndStateAsTold) {
    RoomWindow window(1001, QStringLiteral("新手大厅"));
    EXPECT_EQ(window.roomId(), 1001);
    EXPECT_EQ(window.statusText(), QStringLiteral("正在进入…"));
    EXPECT_FALSE(window.input()->isEnabled());

    window.setEntered(QStringLiteral("新手大厅"), QStringLiteral("请文明聊天"));
    EXPECT_TRUE(window.input()->isEnabled());
    EXPECT_EQ(window.announcementText(), QStringLiteral("公告：请文明聊天"));
    window.setMember(QStringLiteral("alice"), QStringLiteral("alice"), QString(), true);
    window.setMember(QStringLiteral("lin"), QStringLiteral("林晓"), QString(), true);
    window.setMember(QStringLiteral("zhou"), QStringLiteral("周舟"), QString(), false);
    window.setMember(QString(), QStringLiteral("nobody"), QString(), true);  // no account: no row
    EXPECT_EQ(window.memberCount(), 3);
    EXPECT_EQ(window.statusText(), QStringLiteral("在线 · 2 人"));

    // The same account again updates its row.
    window.setMember(QStringLiteral("zhou"), QStringLiteral("周周"), QString(), true);
    EXPECT_EQ(window.memberCount(), 3);
    EXPECT_TRUE(window.isMemberOnline(QStringLiteral("zhou")));
    window.setMemberOnline(QStringLiteral("lin"), false);
    window.setMemberOnline(QStringLiteral("ghost"), true);
    EXPECT_FALSE(window.isMemberOnline(QStringLiteral("lin")));
    EXPECT_FALSE(window.hasMember(QStringLiteral("ghost")));
    EXPECT_EQ(window.statusText(), QStringLiteral("在线 · 2 人"));

    window.setLinkLost(true);
    EXPECT_EQ(window.statusText(), QStringLiteral("连接已断开，正在重连…"));
    window.setLinkLost(false);
    window.setKickedOut(5);
    EXPECT_EQ(window.statusText(), QStringLiteral("你已被移出聊天室"));
    EXPECT_FALSE(window.input()->isEnabled());

    RoomWindow failed(1002, QStringLiteral("电影夜谈"));
    failed.setEnterFailed(404);
    EXPECT_EQ(failed.statusText(), QStringLiteral("进入失败（404）"));
    EXPECT_FALSE(failed.sendButton()->isEnabled());
}

TEST(RoomWindow, MembersAndMessagesShowTheirAccountsInitials) {
    RoomWindow window(1001, QStringLiteral("新手大厅"));
    window.setEntered(QString(), QString());
    window.setMember(QStringLiteral("lin"), QStringLiteral("林晓"),
                     QStringLiteral("http://img.invalid/lin.png"), true);
    window.addMessage(QStringLiteral("zhou"), QStringLiteral("周舟"),
                      QStringLiteral("http://img.invalid/zhou.png"), 0, QStringLiteral("hi"));
    QStringList shown;
    for (AvatarView* view : window.findChildren<AvatarView*>()) {
        shown << view->avatarPath();
        // An ordinary picture: the interface leaves the second argument empty.
        EXPECT_TRUE(view->fallbackGiven().isEmpty());
    }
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

    window.input()->setText(QStringLiteral("  ok  "));
    window.sendButton()->click();
    EXPECT_TRUE(window.input()->text().isEmpty());
    window.input()->setText(QStringLiteral("   "));
    window.sendButton()->click();
    ASSERT_EQ(send.count(), 1);
    EXPECT_EQ(send[0][0].toString(), QStringLiteral("ok"));

    for (int i = 0; i < 2; ++i) {
        window.addOwnPending(QStringLiteral("alice"), QStringLiteral("alice"), QString(),
                             QStringLiteral("ok"));
    }
    EXPECT_EQ(window.pendingCount(), 2);
    EXPECT_TRUE(labelsOfRow(window.messageList(), 0).contains(QStringLiteral("发送中…")));
    EXPECT_FALSE(window.confirmOwn(QStringLiteral("other"), 0));
    // 2026-12-12 09:30 in local time.
    const qint64 time = QDateTime(QDate(2026, 12, 12), QTime(9, 30)).toMSecsSinceEpoch();
    EXPECT_TRUE(window.confirmOwn(QStringLiteral("ok"), time));
    EXPECT_EQ(window.pendingCount(), 1);
    const QStringList first = labelsOfRow(window.messageList(), 0);
    EXPECT_FALSE(first.contains(QStringLiteral("发送中…")));
    EXPECT_TRUE(first.contains(QStringLiteral("09:30")));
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
        if (label->text().contains(QLatin1Char('<'))) {
            ++markup;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
    // The message and the notice wrap: shown as the characters they hold.
    for (WrappingText* text : window.findChildren<WrappingText*>()) {
        if (text->toPlainText().contains(QLatin1Char('<'))) {
            ++markup;
            EXPECT_TRUE(onlyCharacters(text->document())) << text->toPlainText().toStdString();
        }
    }
    EXPECT_EQ(markup, 6);
    EXPECT_EQ(labelsOfRow(window.messageList(), 0).last(),
              QStringLiteral("<img src='/etc/passwd'>"));
}

// Long words and addresses wrap inside the message list: nothing is cut off
// at the side, the row grows instead.
TEST(RoomWindow, LongWordsAndAddressesWrapInsideTheList) {
    RoomWindow window(1001, QStringLiteral("新手大厅"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.setEntered(QString(), QString());
    const QString texts[] = {
        QStringLiteral("short"),
        QString(300, QLatin1Char('w')),
        QStringLiteral("https://example.com/a/very/long/path/") + QString(200, QLatin1Char('p')) +
            QStringLiteral("?q=1&r=2"),
        QStringLiteral("看") + QString(20, QLatin1Char(' ')) + QString(150, QChar(0x4F60)),
    };
    QListWidget* list = window.messageList();
    for (const QString& text : texts) {
        window.addMessage(QStringLiteral("lin"), QStringLiteral("林晓"), QString(), 0, text);
    }
    QApplication::processEvents();
    const auto textIn = [list](int row) {
        return list->itemWidget(list->item(row))->findChild<QWidget*>(QStringLiteral("text"));
    };
    const int oneRow = list->visualItemRect(list->item(0)).height();
    for (int row = 0; row < list->count(); ++row) {
        SCOPED_TRACE(row);
        QWidget* text = textIn(row);
        ASSERT_NE(text, nullptr);
        const QRect shown(text->mapTo(list->viewport(), QPoint(0, 0)), text->size());
        EXPECT_LE(shown.right(), list->viewport()->width()) << "cut off at the side";
        // The row holds the whole text.
        const QRect rowRect = list->visualItemRect(list->item(row));
        EXPECT_LE(shown.bottom(), rowRect.bottom());
        EXPECT_GE(text->height(), text->heightForWidth(text->width()));
        if (row > 0) {
            EXPECT_GT(rowRect.height(), oneRow + 2 * text->fontMetrics().lineSpacing());
        }
    }
}

TEST(RoomWindow, EnteringGivesTheInputTheKeyboardAndTheButtonsLeaveItThere) {
    RoomWindow window(1001, QStringLiteral("新手大厅"));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.setEntered(QStringLiteral("新手大厅"), QString());
    EXPECT_EQ(QApplication::focusWidget(), window.input());
    QSignalSpy send(&window, &RoomWindow::sendRequested);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("hi"));
    QTest::mouseClick(window.sendButton(), Qt::LeftButton);
    ASSERT_EQ(send.count(), 1);
    EXPECT_EQ(send[0][0].toString(), QStringLiteral("hi"));
    EXPECT_EQ(QApplication::focusWidget(), window.input());
}

// What the room's page asks to show among the messages: its note as one
// plain line of bounded length, and nothing for anything else.
TEST(RoomWindow, APageNoteShowsAsOneBoundedPlainLine) {
    struct Case {
        QString call;
        QString shown;  // empty: nothing shown
    };
    const QString longNote = QString(5000, QLatin1Char('x'));
    const Case cases[] = {
        {QStringLiteral(R"({"page":"room","note":"这里是新手大厅。"})"),
         QStringLiteral("房间页：这里是新手大厅。")},
        {QStringLiteral(R"({"note":"<b>bold</b>\n<img src='/etc/passwd'>\u2028end"})"),
         QStringLiteral("房间页：<b>bold</b> <img src='/etc/passwd'> end")},
        {QStringLiteral(R"({"note":"%1"})").arg(longNote),
         QStringLiteral("房间页：") + longNote.left(120) + QStringLiteral("…")},
        {QStringLiteral(R"({"note":"%1\ud83d\ude00"})").arg(QString(119, QLatin1Char('y'))),
         QStringLiteral("房间页：") + QString(119, QLatin1Char('y')) + QStringLiteral("…")},
        {QStringLiteral(R"({"page":"room","room":"1001","roomId":"e8a3"})"), QString()},
        {QStringLiteral(R"({"note":5})"), QString()},
        {QStringLiteral(R"({"note":"   "})"), QString()},
        {QStringLiteral("not json"), QString()},
        {QStringLiteral(R"(["note"])"), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call.left(80).toStdString());
        RoomWindow window(1001, QStringLiteral("新手大厅"));
        window.tabs()->setCurrentWidget(window.page());
        emit window.page()->pageCalled(QStringLiteral("V8_Extern_NewFrame"), c.call);
        QListWidget* list = window.messageList();
        if (c.shown.isEmpty()) {
            EXPECT_EQ(list->count(), 0);
            EXPECT_EQ(window.tabs()->currentWidget(), window.page());
            continue;
        }
        ASSERT_EQ(list->count(), 1);
        EXPECT_EQ(labelsOfRow(list, 0), QStringList{c.shown});
        EXPECT_TRUE(onlyCharacters(
            list->itemWidget(list->item(0))->findChild<WrappingText*>()->document()));
        // The button's effect is shown where it landed.
        EXPECT_EQ(window.tabs()->currentWidget(), list);
    }
}

TEST(RoomWindow, ClosingOrTheExitButtonAsksToLeave) {
    RoomWindow window(1001, QStringLiteral("新手大厅"));
    QSignalSpy exit(&window, &RoomWindow::exitRequested);
    window.show();
    window.exitButton()->click();
    EXPECT_EQ(exit.count(), 1);
    window.show();
    window.close();
    EXPECT_EQ(exit.count(), 2);
}

}  // namespace
