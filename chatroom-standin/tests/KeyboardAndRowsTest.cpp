// The contacts window's rows and the keyboard in the library's windows, in
// the program's own style sheet: rows that end in "…" instead of running out
// of the list, unread marks, the row and the button the keyboard is on, and
// Return and the focus where a user expects them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <vekim/IVekIM.h>

#include "ContactsWindow.h"
#include "LoginForm.h"
#include "RoomPage.h"
#include "RoomWindow.h"

namespace {

class KeyboardAndRows : public ::testing::Test {
protected:
    void SetUp() override {
        QFile sheet(QCoreApplication::applicationDirPath() +
                    QStringLiteral("/resource/qss/miro.qss"));
        ASSERT_TRUE(sheet.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
    }
    void TearDown() override { qApp->setStyleSheet(QString()); }

    static void showActive(QWidget* window) {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
};

// The rightmost column of row `row` where something light (text) is drawn.
int rightmostText(QListWidget* list, int row) {
    const QRect rect = list->visualItemRect(list->item(row));
    const QImage image = list->viewport()->grab(rect).toImage();
    int rightmost = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) > 110) {
                rightmost = qMax(rightmost, x);
            }
        }
    }
    return rightmost;
}

// Whether a band of rows [top, bottom) of the image shows an ellipsis: three
// dots side by side, each a few pixels wide and high, in light text.
bool showsEllipsis(const QImage& image, int top, int bottom) {
    struct Run {
        int width = 0;
        int top = 1 << 20;
        int bottom = -1;
    };
    QList<Run> runs;
    bool inRun = false;
    for (int x = 0; x < image.width(); ++x) {
        int lit = 0;
        Run column;
        for (int y = qMax(0, top); y < qMin(bottom, image.height()); ++y) {
            if (qGray(image.pixel(x, y)) > 110) {
                ++lit;
                column.top = qMin(column.top, y);
                column.bottom = qMax(column.bottom, y);
            }
        }
        if (lit == 0) {
            inRun = false;
            continue;
        }
        if (!inRun) {
            runs << Run();
            inRun = true;
        }
        Run& run = runs.last();
        ++run.width;
        run.top = qMin(run.top, column.top);
        run.bottom = qMax(run.bottom, column.bottom);
    }
    int dots = 0;
    for (const Run& run : runs) {
        const bool dot = run.width <= 4 && run.bottom - run.top < 4;
        dots = dot ? dots + 1 : 0;
        if (dots == 3) {
            return true;
        }
    }
    return false;
}

int pixelsNear(const QImage& image, QColor colour, int tolerance = 12) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += qAbs(c.red() - colour.red()) <= tolerance &&
                             qAbs(c.green() - colour.green()) <= tolerance &&
                             qAbs(c.blue() - colour.blue()) <= tolerance
                         ? 1
                         : 0;
        }
    }
    return count;
}

QImage rowImage(QListWidget* list, int row) {
    return list->viewport()->grab(list->visualItemRect(list->item(row))).toImage();
}

TEST_F(KeyboardAndRows, LongRoomTextsEndInsideTheListAndNoSideScrollBarShows) {
    ContactsWindow window(QStringLiteral("alice"));
    ContactsWindow::Room room;
    room.id = 1;
    room.name = QString(60, QChar(0x957F));  // 长
    room.announcement =
        QStringLiteral("公告") + QString(300, QChar(0x5B57)) + QStringLiteral("\nsecond line");
    room.members = QStringList{QStringLiteral("lin"), QStringLiteral("zhou")};
    ContactsWindow::Room plain;
    plain.id = 2;
    plain.name = QStringLiteral("garden");
    window.setRooms({room, plain});
    window.setOnline(true);
    showActive(&window);

    QListWidget* rooms = window.roomList();
    EXPECT_FALSE(rooms->horizontalScrollBar()->isVisible());
    EXPECT_EQ(rooms->horizontalScrollBar()->maximum(), 0);
    const int width = rooms->viewport()->width();
    const int right = rightmostText(rooms, 0);
    ASSERT_GT(right, 0);
    EXPECT_LT(right, width - 6) << right << " of " << width;
    // The name and the announcement each end in "…", not cut off.
    const QImage row = rowImage(rooms, 0);
    EXPECT_TRUE(showsEllipsis(row, 0, row.height() / 2));
    EXPECT_TRUE(showsEllipsis(row, row.height() / 2, row.height()));
    EXPECT_FALSE(showsEllipsis(rowImage(rooms, 1), 0, row.height()));
    EXPECT_EQ(window.roomMembers(1), 2);
    EXPECT_EQ(window.roomMembers(3), -1);
}

TEST_F(KeyboardAndRows, MemberCountsUpdateInPlace) {
    ContactsWindow window(QStringLiteral("alice"));
    ContactsWindow::Room room;
    room.id = 7;
    room.name = QStringLiteral("hall");
    room.members = QStringList{QStringLiteral("lin")};
    window.setRooms({room});
    window.roomList()->setCurrentRow(0);
    room.members << QStringLiteral("alice");
    window.setRooms({room});
    EXPECT_EQ(window.roomMembers(7), 2);
    // The row the user was on stays.
    EXPECT_EQ(window.roomList()->currentRow(), 0);
    EXPECT_EQ(window.roomList()->count(), 1);
}

TEST_F(KeyboardAndRows, UnreadMessagesMarkTheContactUntilCleared) {
    ContactsWindow window(QStringLiteral("alice"));
    window.setOnline(true);
    showActive(&window);
    QListWidget* contacts = window.contactList();
    const QColor badge(0xFF, 0x4D, 0x6A);
    EXPECT_EQ(pixelsNear(rowImage(contacts, 0), badge), 0);

    window.setUnread(QStringLiteral("echo"), 3);
    EXPECT_EQ(window.unread(QStringLiteral("echo")), 3);
    EXPECT_GT(pixelsNear(rowImage(contacts, 0), badge), 30);
    // A stranger's message lists the stranger, marked.
    window.setUnread(QStringLiteral("zed"), 1);
    ASSERT_EQ(contacts->count(), 2);
    EXPECT_EQ(contacts->item(1)->text(), QStringLiteral("zed"));
    EXPECT_GT(pixelsNear(rowImage(contacts, 1), badge), 30);

    window.setUnread(QStringLiteral("echo"), 0);
    EXPECT_EQ(window.unread(QStringLiteral("echo")), 0);
    EXPECT_EQ(pixelsNear(rowImage(contacts, 0), badge), 0);
}

TEST_F(KeyboardAndRows, TheRowAndTheButtonTheKeyboardIsOnShow) {
    ContactsWindow window(QStringLiteral("alice"));
    window.addContact(QStringLiteral("dave"));
    window.setOnline(true);
    showActive(&window);
    QListWidget* contacts = window.contactList();
    const QColor mark(0x3E, 0xC4, 0xFF);
    window.peerField()->setFocus(Qt::TabFocusReason);
    const QImage before = rowImage(contacts, 0);

    // The keyboard comes to the list: its first row is the current one, and
    // shows it.
    contacts->setFocus(Qt::BacktabFocusReason);
    ASSERT_TRUE(contacts->hasFocus());
    EXPECT_EQ(contacts->currentRow(), 0);
    EXPECT_GT(pixelsNear(rowImage(contacts, 0), mark), pixelsNear(before, mark) + 20);
    QTest::keyClick(contacts, Qt::Key_Down);
    EXPECT_EQ(contacts->currentRow(), 1);
    EXPECT_GT(pixelsNear(rowImage(contacts, 1), mark), 20);
    EXPECT_EQ(pixelsNear(rowImage(contacts, 0), mark), pixelsNear(before, mark));

    // A button with the keyboard wears a ring.
    QPushButton* chat = window.chatButton();
    const QImage idle = chat->grab().toImage();
    chat->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(chat->hasFocus());
    const QColor ring(0xFF, 0xD1, 0x66);
    EXPECT_GT(pixelsNear(chat->grab().toImage(), ring), pixelsNear(idle, ring) + 40);
}

TEST_F(KeyboardAndRows, TheChatWindowsListShowsTheRowTheKeyboardIsOn) {
    // The chat window as this library reaches it: through the window's
    // exported interface.
    for (const char* peer : {"ann", "bob"}) {
        const QString account = QString::fromLatin1(peer);
        VEKIM::ins()->openSession(QStringLiteral("u-") + account, account, account, QString(),
                                  QStringLiteral("u-me"), QStringLiteral("me"), QString(), true);
    }
    QWidget* chatWindow = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        chatWindow = widget->inherits("SessionForm") ? widget : chatWindow;
    }
    ASSERT_NE(chatWindow, nullptr);
    struct Release {
        ~Release() { VEKIM::ins()->release(); }
    } release;
    QWidget& form = *chatWindow;
    showActive(&form);
    QListWidget* list = nullptr;
    for (QListWidget* candidate : form.findChildren<QListWidget*>()) {
        list = candidate->focusPolicy() != Qt::NoFocus ? candidate : list;
    }
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    list->setCurrentRow(1);
    const QColor mark(0x3E, 0xC4, 0xFF);
    const QImage before = rowImage(list, 1);
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list->hasFocus());
    EXPECT_GT(pixelsNear(rowImage(list, 1), mark), pixelsNear(before, mark) + 20);
}

TEST_F(KeyboardAndRows, ReturnLogsInFromEveryFieldOfTheLoginForm) {
    LoginForm form;
    showActive(&form);
    QSignalSpy requested(&form, &LoginForm::loginRequested);
    form.accountField()->setText(QStringLiteral("alice"));

    struct Case {
        const char* field;
        QWidget* widget;
        int env;
    };
    QComboBox* environments = form.environmentBox();
    const Case cases[] = {
        {"account", form.accountField(), 2},
        {"environment", environments, 1},
        {"button", form.loginButton(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        requested.clear();
        // The environment chosen with the keyboard, as a user does it.
        environments->setFocus(Qt::TabFocusReason);
        while (environments->currentIndex() > c.env) {
            QTest::keyClick(environments, Qt::Key_Up);
        }
        while (environments->currentIndex() < c.env) {
            QTest::keyClick(environments, Qt::Key_Down);
        }
        c.widget->setFocus(Qt::TabFocusReason);
        QTest::keyClick(c.widget, Qt::Key_Return);
        ASSERT_EQ(requested.count(), 1);
        EXPECT_EQ(requested[0][1].toInt(), c.env);
    }
    requested.clear();
    QTest::keyClick(environments, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(requested.count(), 1);
}

TEST_F(KeyboardAndRows, TheRoomsInputHasTheKeyboardBackAfterThePagesButton) {
    RoomWindow window(1001, QStringLiteral("新手大厅"));
    showActive(&window);
    window.setEntered(QStringLiteral("新手大厅"), QString());
    ASSERT_EQ(QApplication::focusWidget(), window.input());

    // The user goes to the page and clicks its button, which takes the
    // keyboard; the note lands among the messages, and so does the keyboard.
    window.tabs()->setCurrentWidget(window.page());
    window.page()->setFocusPolicy(Qt::StrongFocus);
    window.page()->setFocus(Qt::MouseFocusReason);
    ASSERT_NE(QApplication::focusWidget(), window.input());
    emit window.page()->pageCalled(QStringLiteral("V8_Extern_NewFrame"),
                                   QStringLiteral(R"({"note":"hello"})"));
    EXPECT_EQ(window.tabs()->currentWidget(), window.messageList());
    EXPECT_EQ(QApplication::focusWidget(), window.input());

    // Back to the messages by the tab: the keyboard too.
    window.tabs()->setCurrentWidget(window.page());
    window.page()->setFocus(Qt::MouseFocusReason);
    window.tabs()->setCurrentWidget(window.messageList());
    EXPECT_EQ(QApplication::focusWidget(), window.input());
}

}  // namespace
