// Where the windows open: the chat window in the middle of the screen, the
// chat-room library's windows around it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "CloseButton.h"
#include "ContactsWindow.h"
#include "HomePageWindow.h"
#include "LoginForm.h"
#include "TitleBar.h"
#include "WindowPlaces.h"

namespace {

// The chat window's sizes: one chat, and more with the list of chats.
const QSize kChatSizes[] = {QSize(550, 600), QSize(680, 600)};
const QSize kContacts(280, 640);
const QSize kRoom(780, 580);
const QSize kHomePage(720, 560);

QRect centred(const QRect& area, QSize size) {
    QRect placed(QPoint(), size);
    placed.moveCenter(area.center());
    return placed;
}

double covered(const QRect& window, const QRect& by) {
    const QRect common = window.intersected(by);
    return common.isEmpty() ? 0.0
                            : double(common.width()) * common.height() /
                                  (double(window.width()) * window.height());
}

// Screens with room for the contacts beside the chat window's middle.
const QRect kRoomyScreens[] = {QRect(0, 0, 1280, 800),     QRect(0, 0, 1280, 1024),
                               QRect(0, 0, 1366, 768),     QRect(0, 0, 1440, 900),
                               QRect(0, 0, 1920, 1080),    QRect(0, 0, 2560, 1440),
                               QRect(1920, 0, 1280, 1024), QRect(0, 28, 1440, 872)};

TEST(WindowPlaces, TheChatWindowCoversAtMostAQuarterOfTheContacts) {
    for (const QRect& area : kRoomyScreens) {
        for (QSize chatSize : kChatSizes) {
            SCOPED_TRACE(QStringLiteral("%1x%2+%3+%4, chat %5")
                             .arg(area.width())
                             .arg(area.height())
                             .arg(area.x())
                             .arg(area.y())
                             .arg(chatSize.width())
                             .toStdString());
            const QRect contacts(WindowPlaces::atSide(area, kContacts), kContacts);
            EXPECT_TRUE(area.contains(contacts));
            EXPECT_LE(covered(contacts, centred(area, chatSize)), 0.25);
        }
    }
}

TEST(WindowPlaces, ARoomOrAHomePageCoversTheChatWindowAsLittleAsTheScreenAllows) {
    for (const QRect& area : kRoomyScreens) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(area.width()).arg(area.height()).toStdString());
        const QRect chat = centred(area, kChatSizes[1]);
        const QRect contacts(WindowPlaces::atSide(area, kContacts), kContacts);
        for (QSize size : {kRoom, kHomePage}) {
            const QRect placed(WindowPlaces::beside(area, size, {chat, contacts}), size);
            EXPECT_TRUE(area.contains(placed) || size.height() > area.height());
            // Never worse than opening on top of the chat window, and clear
            // of it where there is room beside it.
            EXPECT_LT(covered(chat, placed), covered(chat, centred(area, size)));
            if ((area.width() - chat.width()) / 2 >= size.width() + WindowPlaces::kGap) {
                EXPECT_EQ(covered(chat, placed), 0.0);
            }
        }
        // A second home page goes elsewhere than the first.
        const QRect first(WindowPlaces::beside(area, kHomePage, {chat, contacts}), kHomePage);
        const QRect second(WindowPlaces::beside(area, kHomePage, {chat, first, contacts}),
                           kHomePage);
        EXPECT_NE(first.topLeft(), second.topLeft());
    }
}

TEST(WindowPlaces, TheLoginFormOpensInTheMiddleAndTheContactsAtTheSide) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    LoginForm form;
    const QPoint offset = form.geometry().center() - area.center();
    EXPECT_LE(offset.manhattanLength(), 1);

    ContactsWindow contacts(QStringLiteral("alice"));
    EXPECT_EQ(contacts.pos(), WindowPlaces::atSide(area, contacts.size()));
    EXPECT_LT(contacts.geometry().center().x(), area.center().x());
}

// Without a window manager nothing but the window itself moves or closes it.
TEST(WindowPlaces, AHomePageIsMovedAndClosedByItsOwnTitleBar) {
    QPointer<HomePageWindow> page = new HomePageWindow(QStringLiteral("u1"), QStringLiteral("ann"));
    EXPECT_TRUE(page->windowFlags() & Qt::FramelessWindowHint);
    page->move(40, 30);
    page->show();
    auto* bar = page->findChild<TitleBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->mapTo(page, QPoint()), QPoint());
    EXPECT_EQ(bar->width(), page->width());

    const QPoint grab = bar->mapToGlobal(QPoint(100, bar->height() / 2));
    const QPoint moved = grab + QPoint(35, 25);
    QMouseEvent press(QEvent::MouseButtonPress, bar->mapFromGlobal(grab), grab, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    QMouseEvent move(QEvent::MouseMove, bar->mapFromGlobal(moved), moved, Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, bar->mapFromGlobal(moved), moved,
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
    EXPECT_EQ(page->pos(), QPoint(75, 55));

    ASSERT_NE(bar->closeButton(), nullptr);
    bar->closeButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.isNull(); }));
}

}  // namespace
