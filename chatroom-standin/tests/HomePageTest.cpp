#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <set>
#include <string>

#include <msghub/MsgHub.h>
#include <vekcef/VekCef.h>
#include <vekim/IVekIM.h>

#include "AvatarView.h"
#include "ChatroomUi.h"
#include "CloseButton.h"
#include "ContactsWindow.h"
#include "HomePage.h"
#include "HomePageWindow.h"
#include "LoginForm.h"
#include "NimControl.h"
#include "PageHost.h"
#include "ShowLoginForm.h"
#include "StandInUser.h"
#include "TitleBar.h"
#include "cefstub/CefStandIn.h"

namespace {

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
        if (!before.count(widget) && widget->isVisible() &&
            widget->findChild<QWidget*>(QStringLiteral("CefBrowserWindow"))) {
            out.push_back(widget);
        }
    }
    return out;
}

// The browser showing its page in a page window.
int browserIn(QWidget* pageWindow) {
    auto* host = qobject_cast<PageHost*>(pageWindow);
    host = host ? host : pageWindow->findChild<PageHost*>();
    for (const CefStandIn::Browser& browser : CefStandIn::browsers()) {
        if (host && browser.parent == reinterpret_cast<HWND>(host->winId())) {
            return browser.id;
        }
    }
    return 0;
}

std::string text(int browser, const char* id) {
    return CefStandIn::evaluate(browser,
                                std::string("document.getElementById('") + id + "').textContent");
}

// Every labelled fact of the page, as "label=value" lines.
std::string facts(int browser) {
    return CefStandIn::evaluate(browser,
                                "Array.from(document.querySelectorAll('dt')).map(function (dt) {"
                                "  return dt.textContent + '=' + dt.nextElementSibling.textContent;"
                                "}).join('\\n')");
}

std::string shownText(int browser) {
    return CefStandIn::evaluate(browser, "document.body.innerText");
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
        ASSERT_LT(VEKCEF::init(), 0);
        // What the program does after the login: start IM and let the chat
        // window listen to it.
        ShowLoginForm([](int) {
            MsgHub::ins()->initNIM(QStringLiteral("0123456789abcdef0123456789abcdef"));
            VEKIM::ins()->init();
        });
        LoginForm* form = ChatroomUi::ins()->loginForm();
        ASSERT_NE(form, nullptr);
        form->accountField()->setText(QStringLiteral("alice"));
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
        ASSERT_TRUE(QTest::qWaitFor([&] { return contacts->chatButton()->isEnabled(); }, 5000));
    }

    void TearDown() override {
        for (QWidget* widget : pageWindowsSince({})) {
            widget->close();
        }
        EXPECT_TRUE(QTest::qWaitFor([] { return pageWindowsSince({}).empty(); }, 5000));
    }

    void openChat(const QString& peer) {
        contacts->peerField()->setText(peer);
        contacts->chatButton()->click();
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
        const std::set<QWidget*> before = topLevels();
        QTest::mouseClick(avatar, Qt::LeftButton);
        QWidget* page = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const std::vector<QWidget*> opened = pageWindowsSince(before);
                page = opened.size() == 1 ? opened[0] : nullptr;
                return page != nullptr;
            },
            15000))
            << "no page window";
        EXPECT_TRUE(page && pageShown(page, title)) << "no page titled " << title.toStdString();
        QTest::qWait(100);
        EXPECT_EQ(pageWindowsSince(before).size(), 1u) << "one click, one window";
        return page;
    }

    static AvatarView* headerAvatar() {
        QWidget* chat = chatWindow();
        return chat ? chat->findChild<TitleBar*>()->findChild<AvatarView*>() : nullptr;
    }

    // Waits until the page in window has run its script and named itself,
    // and the window took the name.
    static bool pageShown(QWidget* window, const QString& title) {
        return QTest::qWaitFor(
            [&] {
                const int browser = browserIn(window);
                for (const CefStandIn::Browser& shown : CefStandIn::browsers()) {
                    if (browser && shown.id == browser) {
                        return shown.title == title.toStdString() && window->windowTitle() == title;
                    }
                }
                return false;
            },
            15000);
    }

    static NimControl* nim;
    QPointer<ContactsWindow> contacts;
};

NimControl* HomePageTest::nim = nullptr;

TEST_F(HomePageTest, TheHeaderAvatarOpensThePeersHomePageInChinese) {
    openChat(QStringLiteral("echo"));
    // Another session in the same window: its handler is given again.
    openChat(QStringLiteral("dave"));
    openChat(QStringLiteral("echo"));
    ASSERT_NE(headerAvatar(), nullptr);

    const QString uid = StandInUser::uidOf(QStringLiteral("echo"));
    QWidget* page = clickForPage(headerAvatar(), QStringLiteral("echo 的主页"));
    ASSERT_NE(page, nullptr);
    const int browser = browserIn(page);
    ASSERT_NE(browser, 0);
    EXPECT_EQ(CefStandIn::browsers().back().url,
              HomePage::urlFor(uid, QStringLiteral("echo")).toStdString());

    // Titled and headed with the account; every identifier says what it is.
    EXPECT_EQ(CefStandIn::evaluate(browser, "document.title"), "echo 的主页");
    EXPECT_EQ(text(browser, "name"), "echo");
    EXPECT_EQ(facts(browser), "账号=echo\n用户 ID=" + uid.toStdString() +
                                  "\n客户端标识=" + kHostId + "\n房间标识=" + kRoomId);
    // The page speaks the client's language: no word of another is left once
    // the account and its initial, the identifiers and the product's name are
    // set aside.
    QString shown = QString::fromStdString(shownText(browser));
    for (const QString& known :
         {QStringLiteral("echo"), uid, QString::fromLatin1(kHostId), QString::fromLatin1(kRoomId),
          QStringLiteral("corvala"), QStringLiteral("ID"),
          QString::fromStdString(text(browser, "initials"))}) {
        shown.remove(known);
    }
    EXPECT_FALSE(shown.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
        << shown.toStdString();
    EXPECT_EQ(CefStandIn::evaluate(browser, "document.documentElement.lang"), "zh-CN");
    // Its style sheet applies, and the bridge is there: no notice, the button on.
    EXPECT_EQ(CefStandIn::evaluate(browser, "getComputedStyle(document.body).display"), "flex");
    EXPECT_EQ(CefStandIn::evaluate(
                  browser, "getComputedStyle(document.getElementById('no-bridge')).display"),
              "none");
    EXPECT_EQ(CefStandIn::evaluate(browser, "document.getElementById('chat').disabled"), "false");
}

// The page's button opens the chat with the page's user, whether a chat window
// is open or not; the window under the page says so once it is done, and the
// page claims nothing itself.
TEST_F(HomePageTest, ThePagesButtonOpensTheChatAndTheWindowSaysSo) {
    struct Case {
        const char* peer;
        bool closeTheChatWindow;
    };
    for (const Case& c : {Case{"frank", false}, Case{"gina", true}}) {
        SCOPED_TRACE(c.peer);
        const QString peer = QString::fromUtf8(c.peer);
        openChat(peer);
        auto* page = qobject_cast<HomePageWindow*>(
            clickForPage(headerAvatar(), peer + QStringLiteral(" 的主页")));
        ASSERT_NE(page, nullptr);
        const int browser = browserIn(page);
        if (c.closeTheChatWindow) {
            chatWindow()->findChild<TitleBar*>()->findChild<CloseButton*>()->click();
            ASSERT_TRUE(QTest::qWaitFor([] { return chatWindow() == nullptr; }, 5000));
            EXPECT_FALSE(VEKIM::ins()->isSessionOpen(peer));
        }
        EXPECT_TRUE(page->answerText().isEmpty());
        const std::string before = shownText(browser);

        CefStandIn::evaluate(browser, "document.getElementById('chat').click()");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->answerText().isEmpty(); }, 5000));
        EXPECT_EQ(page->answerText(), QStringLiteral("已打开与 %1 的聊天。").arg(peer));
        EXPECT_TRUE(VEKIM::ins()->isSessionOpen(peer));
        ASSERT_NE(chatWindow(), nullptr);
        EXPECT_TRUE(
            QTest::qWaitFor([] { return QApplication::activeWindow() == chatWindow(); }, 5000));
        // The window keeps its name; the page is as it was.
        EXPECT_EQ(page->windowTitle(), peer + QStringLiteral(" 的主页"));
        EXPECT_EQ(shownText(browser), before);
    }
}

// The user's own page: there is no chat with oneself, and the window says
// that it opened none.
TEST_F(HomePageTest, WhenNoChatCanBeOpenedTheWindowSaysSo) {
    HomePageWindow* page = HomePage::show(StandInUser::uidOf(QStringLiteral("alice")));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(pageShown(page, QStringLiteral("alice 的主页")));
    CefStandIn::evaluate(browserIn(page), "document.getElementById('chat').click()");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->answerText().isEmpty(); }, 5000));
    EXPECT_EQ(page->answerText(), QStringLiteral("没能打开与 alice 的聊天。"));
    EXPECT_FALSE(VEKIM::ins()->isSessionOpen(QStringLiteral("alice")));
}

// Whom a page names in its call does not matter: the window opens a chat with
// its own user only.
TEST_F(HomePageTest, APageCannotChooseWhomToChatWith) {
    openChat(QStringLiteral("hana"));
    auto* page =
        qobject_cast<HomePageWindow*>(clickForPage(headerAvatar(), QStringLiteral("hana 的主页")));
    ASSERT_NE(page, nullptr);
    CefStandIn::evaluate(browserIn(page),
                         "V8_Extern_NewFrame(JSON.stringify({page: 'home', action: 'chat', "
                         "account: 'mallory'}))");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->answerText().isEmpty(); }, 5000));
    EXPECT_FALSE(VEKIM::ins()->isSessionOpen(QStringLiteral("mallory")));
    EXPECT_EQ(page->answerText(), QStringLiteral("已打开与 hana 的聊天。"));
}

// In a window that does not answer its calls, the page's button leaves the
// page as it was: nothing claims a chat that nobody opened.
TEST_F(HomePageTest, WithoutAWindowThatAnswersThePageClaimsNothing) {
    const QString peer = QStringLiteral("ivan");
    PageHost host;
    host.resize(720, 560);
    host.show();
    QSignalSpy titles(&host, &PageHost::titleChanged);
    QSignalSpy calls(&host, &PageHost::pageCalled);
    host.load(HomePage::urlFor(StandInUser::uidOf(peer), peer));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !titles.isEmpty() && titles.last().at(0).toString() == peer + " 的主页"; },
        15000));
    const int browser = browserIn(&host);
    const std::string before = shownText(browser);
    CefStandIn::evaluate(browser, "document.getElementById('chat').click()");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calls.isEmpty(); }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(shownText(browser), before);
    EXPECT_FALSE(VEKIM::ins()->isSessionOpen(peer));
}

// One window per user: a second click brings the open one to the front.
TEST_F(HomePageTest, OneWindowPerUser) {
    openChat(QStringLiteral("jack"));
    QPointer<QWidget> first = clickForPage(headerAvatar(), QStringLiteral("jack 的主页"));
    ASSERT_FALSE(first.isNull());
    for (int click = 0; click < 2; ++click) {
        SCOPED_TRACE(click);
        chatWindow()->activateWindow();
        ASSERT_TRUE(
            QTest::qWaitFor([] { return QApplication::activeWindow() == chatWindow(); }, 5000));
        const std::set<QWidget*> before = topLevels();
        QTest::mouseClick(headerAvatar(), Qt::LeftButton);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return QApplication::activeWindow() == first.data(); }, 5000));
        QTest::qWait(100);
        EXPECT_TRUE(pageWindowsSince(before).empty());
    }
    EXPECT_EQ(pageWindowsSince({}).size(), 1u);

    // Another user has a window of their own.
    openChat(QStringLiteral("kate"));
    QWidget* other = clickForPage(headerAvatar(), QStringLiteral("kate 的主页"));
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first.data());
    EXPECT_EQ(pageWindowsSince({}).size(), 2u);

    // A closed window is gone: the next click opens a new one.
    first->close();
    openChat(QStringLiteral("jack"));
    QWidget* again = clickForPage(headerAvatar(), QStringLiteral("jack 的主页"));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(pageWindowsSince({}).size(), 2u);
}

TEST_F(HomePageTest, APeersBubbleAvatarOpensTheSendersHomePage) {
    openChat(QStringLiteral("echo"));
    QWidget* chat = chatWindow();
    ASSERT_NE(chat, nullptr);
    QTextEdit* box = nullptr;
    for (QTextEdit* edit : chat->findChildren<QTextEdit*>()) {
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
    const size_t before = bubbleAvatars().size();
    QTest::keyClicks(box, "hello");
    QTest::keyClick(box, Qt::Key_Return);

    // The own bubble and the echo's answer; only the peer's avatar asks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bubbleAvatars().size() >= before + 2; }, 5000));
    std::vector<AvatarView*> avatars = bubbleAvatars();
    const std::set<QWidget*> shown = topLevels();
    QTest::mouseClick(avatars[avatars.size() - 2], Qt::LeftButton);
    QTest::qWait(300);
    EXPECT_TRUE(pageWindowsSince(shown).empty()) << "the own avatar opens nothing";

    QWidget* page = clickForPage(avatars.back(), QStringLiteral("echo 的主页"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(text(browserIn(page), "account"), "echo");
}

// The account, typed by the user, is shown as its characters; a user known
// by the id alone gets a page all the same, without a button that could not
// open a chat.
TEST_F(HomePageTest, TheUserIsShownAsText) {
    struct Case {
        QString account;  // empty: not chatted with, known by the id alone
        QString uid;
        QString name;
    };
    const QString hostile = QStringLiteral("a+b&<i>\u00e9</i>#?=%\U0001F600");
    const Case cases[] = {
        {hostile, StandInUser::uidOf(hostile), hostile},
        {QString(), QStringLiteral("12345678"), QStringLiteral("用户 12345678")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        if (!c.account.isEmpty()) {
            openChat(c.account);
        }
        const std::set<QWidget*> before = topLevels();
        HomePageWindow* window = HomePage::show(c.uid);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->account(), c.account);
        ASSERT_TRUE(pageShown(window, c.name + QStringLiteral(" 的主页")));
        const int browser = browserIn(window);
        EXPECT_EQ(text(browser, "name"), c.name.toStdString());
        EXPECT_EQ(text(browser, "account"), c.account.isEmpty() ? "未知" : c.account.toStdString());
        EXPECT_EQ(text(browser, "uid"), c.uid.toStdString());
        EXPECT_EQ(text(browser, "initials"), c.name.isEmpty()      ? ""
                                             : c.account.isEmpty() ? "用"
                                                                   : "A");
        EXPECT_EQ(CefStandIn::evaluate(browser, "document.getElementsByTagName('i').length"), "0");
        EXPECT_EQ(CefStandIn::evaluate(browser, "document.getElementById('chat').disabled"),
                  c.account.isEmpty() ? "true" : "false");
    }
}

}  // namespace
