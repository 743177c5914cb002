/*
 * Checks that avatar clicks in the private-chat window open the peer's home page in a page window
 * of the embedded browser, that the page fills itself in from its address and reaches the window,
 * and that an account full of markup and reserved characters stays text. The suite logs in once as
 * alice; each test waits for the contacts to go online and opens chats through the contacts
 * window. Page windows are found by comparing the top-level widgets before and after a click, and
 * TearDown closes them all so each test starts from none.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <set>
#include <string>

#include "AvatarView.h"
#include "ChatroomUi.h"
#include "ContactsWindow.h"
#include "HomePage.h"
#include "IVekIM.h"
#include "LoginForm.h"
#include "MsgHub.h"
#include "NimControl.h"
#include "ShowLoginForm.h"
#include "StandInUser.h"
#include "TitleBar.h"
#include "VekCef.h"
#include "cefstub/CefStandIn.h"

namespace {

// What the page's "user-id" and "room-id" fields must show.
const char kHostId[] = "8c9e3b5f0a5f84a1c1c7e2d6d8a28999";
const char kRoomId[] = "e8a3b0c5d7f1426e9b0c8d3a1f6e24b7";

std::set<QWidget*> topLevels() {
    const QList<QWidget*> all = QApplication::topLevelWidgets();
    return std::set<QWidget*>(all.begin(), all.end());
}

// The page windows opened since `before`.
std::vector<QWidget*> pageWindowsSince(const std::set<QWidget*>& before) {
    std::vector<QWidget*> out;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // A page window is a new, visible top level holding a child named CefBrowserWindow; an
        // empty set means every page window.
        if (!before.count(widget) && widget->isVisible() &&
            widget->findChild<QWidget*>(QStringLiteral("CefBrowserWindow"))) {
            out.push_back(widget);
        }
    }
    return out;
}

// The browser showing its page in a page window.
int browserIn(QWidget* pageWindow) {
    for (const CefStandIn::Browser& browser : CefStandIn::browsers()) {
        // Matched by the native handle the browser was parented to; 0 when none, which the tests
        // assert against.
        if (browser.parent == reinterpret_cast<HWND>(pageWindow->winId())) {
            return browser.id;
        }
    }
    return 0;
}

std::string text(int browser, const char* id) {
    return CefStandIn::evaluate(browser,
                                std::string("document.getElementById('") + id + "').textContent");
}

// Logged in as alice with the browser started, as the program runs; the
// chat-room library logs in once per process.
class HomePageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        nim = new NimControl;
        ASSERT_TRUE(nim->loaded());
        nim->reset();
        CefStandIn::setInitializeResult(true);
        // The suite goes on only when init is negative, the same case in which home_page_shot
        // carries on instead of returning.
        ASSERT_LT(VEKCEF::init(), 0);
        // What the program does after the login: start IM and let the chat
        // window listen to it.
        ShowLoginForm([](int) {
            // Runs when the login form hands over; IM is started before the chat window is told to
            // listen to it.
            MsgHub::ins()->initNIM(QStringLiteral("0123456789abcdef0123456789abcdef"));
            VEKIM::ins()->init();
        });
        LoginForm* form = ChatroomUi::ins()->loginForm();
        ASSERT_NE(form, nullptr);
        form->accountField()->setText(QStringLiteral("alice"));
        // The environment stays at the box's default index.
        form->loginButton()->click();
    }

    static void TearDownTestSuite() {
        // The chat-room windows go when the program's event loop ends, which
        // no test runs.
        delete ChatroomUi::ins()->contacts();
        delete ChatroomUi::ins()->loginForm();
        VEKIM::ins()->release();
        MsgHub::ins()->quit();
        VEKCEF::quit();
        delete nim;
        nim = nullptr;
    }

    void SetUp() override {
        contacts = ChatroomUi::ins()->contacts();
        ASSERT_NE(contacts, nullptr);
        // The Chat button is enabled only once the IM login is through, which can take up to 5 s.
        ASSERT_TRUE(QTest::qWaitFor([&] { return contacts->chatButton()->isEnabled(); }, 5000));
    }

    void TearDown() override {
        for (QWidget* widget : pageWindowsSince({})) {
            widget->close();
        }
        // EXPECT, not ASSERT: the wait still reports a window that will not close.
        EXPECT_TRUE(QTest::qWaitFor([] { return pageWindowsSince({}).empty(); }, 5000));
    }

    void openChat(const QString& peer) {
        contacts->peerField()->setText(peer);
        contacts->chatButton()->click();
        // Checked right after the click, so opening a session must happen within the click.
        ASSERT_TRUE(VEKIM::ins()->isSessionOpen(peer));
    }

    static QWidget* chatWindow() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->inherits("SessionForm") && widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }

    // Clicks avatar and waits for the one page window it opens.
    static QWidget* clickForPage(QWidget* avatar, const QString& title) {
        // The snapshot before the click, so only windows the click made count.
        const std::set<QWidget*> before = topLevels();
        QTest::mouseClick(avatar, Qt::LeftButton);
        QWidget* page = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const std::vector<QWidget*> opened = pageWindowsSince(before);
                // Exactly one new window is accepted; two windows from one click keep the wait
                // failing until it times out.
                page = opened.size() == 1 ? opened[0] : nullptr;
                return page && page->windowTitle() == title;
            },
            15000))
            << "no page window titled " << title.toStdString();
        // A short pause lets a second window, if the handler ran twice, appear before counting
        // again.
        QTest::qWait(100);
        EXPECT_EQ(pageWindowsSince(before).size(), 1u) << "one click, one window";
        return page;
    }

    static NimControl* nim;
    QPointer<ContactsWindow> contacts;
};

NimControl* HomePageTest::nim = nullptr;

TEST_F(HomePageTest, TheHeaderAvatarOpensThePeersHomePage) {
    openChat(QStringLiteral("echo"));
    // Another session in the same window: its handler is given again.
    openChat(QStringLiteral("dave"));
    openChat(QStringLiteral("echo"));
    QWidget* chat = chatWindow();
    ASSERT_NE(chat, nullptr);
    AvatarView* avatar = chat->findChild<TitleBar*>()->findChild<AvatarView*>();
    ASSERT_NE(avatar, nullptr);

    const QString uid = StandInUser::uidOf(QStringLiteral("echo"));
    // The page window's title is the uid followed by " · Home page".
    QWidget* page = clickForPage(avatar, uid + QStringLiteral(" \u00b7 Home page"));
    ASSERT_NE(page, nullptr);
    const int browser = browserIn(page);
    ASSERT_NE(browser, 0);
    // The newest browser was given exactly the address urlFor builds.
    EXPECT_EQ(CefStandIn::browsers().back().url, HomePage::urlFor(uid).toStdString());

    // The page's script filled it in, its style sheet applies, and its button
    // reaches the window (which takes the function's name as its title).
    EXPECT_EQ(text(browser, "account"), uid.toStdString());
    EXPECT_EQ(text(browser, "user-id"), kHostId);
    EXPECT_EQ(text(browser, "room-id"), kRoomId);
    EXPECT_EQ(CefStandIn::evaluate(
                  browser, "getComputedStyle(document.getElementById('no-bridge')).display"),
              "none");
    EXPECT_EQ(CefStandIn::evaluate(browser, "getComputedStyle(document.body).display"), "flex");
    EXPECT_EQ(CefStandIn::evaluate(browser,
                                   "document.getElementById('new-frame').click(); "
                                   "document.getElementById('status').textContent"),
              "Sent to the chat window.");
    // The window takes the called function's name as its title, so the title shows the button
    // reached it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->windowTitle() == "V8_Extern_NewFrame"; }, 5000));
}

TEST_F(HomePageTest, APeersBubbleAvatarOpensTheSendersHomePage) {
    openChat(QStringLiteral("echo"));
    QWidget* chat = chatWindow();
    ASSERT_NE(chat, nullptr);
    QTextEdit* box = nullptr;
    for (QTextEdit* edit : chat->findChildren<QTextEdit*>()) {
        // The chat input is told apart from other text edits by its placeholder.
        if (edit->placeholderText() == QStringLiteral("撩起来吧~")) {
            box = edit;
        }
    }
    ASSERT_NE(box, nullptr);
    const auto bubbleAvatars = [chat] {
        std::vector<AvatarView*> avatars;
        for (QWidget* bubble : chat->findChildren<QWidget*>()) {
            if (bubble->inherits("MessageItem")) {
                avatars.push_back(bubble->findChild<AvatarView*>());
            }
        }
        return avatars;
    };
    // Bubbles already there from the earlier test are left out of the count.
    const size_t before = bubbleAvatars().size();
    QTest::keyClicks(box, "hello");
    QTest::keyClick(box, Qt::Key_Return);

    // The own bubble and the echo's answer; only the peer's avatar asks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bubbleAvatars().size() >= before + 2; }, 5000));
    std::vector<AvatarView*> avatars = bubbleAvatars();
    const std::set<QWidget*> shown = topLevels();
    // The own bubble comes first and the echo's answer last, so the second-last avatar is the
    // user's own.
    QTest::mouseClick(avatars[avatars.size() - 2], Qt::LeftButton);
    // Time for a page window to appear if the own avatar wrongly opened one.
    QTest::qWait(300);
    EXPECT_TRUE(pageWindowsSince(shown).empty()) << "the own avatar opens nothing";

    const QString uid = StandInUser::uidOf(QStringLiteral("echo"));
    QWidget* page = clickForPage(avatars.back(), uid + QStringLiteral(" \u00b7 Home page"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(text(browserIn(page), "account"), uid.toStdString());
}

TEST_F(HomePageTest, TheAccountInTheAddressIsShownAsText) {
    // '+', '&', '#', '?', '=' and '%' all mean something in a query, and the <i> tags would be
    // markup; the page must show them all as typed and make no <i> element.
    const QString account = QStringLiteral("a+b &<i>\u00e9</i>#?=%");
    const std::set<QWidget*> before = topLevels();
    HomePage::show(account);
    QWidget* page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<QWidget*> opened = pageWindowsSince(before);
            // Unlike clickForPage, any first new window is taken here.
            page = opened.empty() ? nullptr : opened[0];
            return page && page->windowTitle() == account + QStringLiteral(" \u00b7 Home page");
        },
        15000));
    const int browser = browserIn(page);
    EXPECT_EQ(text(browser, "account"), account.toStdString());
    EXPECT_EQ(CefStandIn::evaluate(browser, "document.getElementsByTagName('i').length"), "0");
}

}  // namespace
