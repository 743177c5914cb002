// The room's own page in its tab of the room window, in the embedded browser:
// it reads the room's identifier through the page bridge, and its button
// reaches the window through HostWindowNotify.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <string>

#include "RoomPage.h"
#include "RoomWindow.h"
#include "VekCef.h"
#include "cefstub/CefStandIn.h"

namespace {

const char kRoomId[] = "e8a3b0c5d7f1426e9b0c8d3a1f6e24b7";

class RoomPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CefStandIn::setInitializeResult(true);
        ASSERT_LT(VEKCEF::init(), 0);
    }
    static void TearDownTestSuite() { VEKCEF::quit(); }

    // The browser living in the page's tab; 0 while there is none.
    static int browserIn(RoomPage* page) {
        for (const CefStandIn::Browser& browser : CefStandIn::browsers()) {
            if (browser.parent == reinterpret_cast<HWND>(page->winId())) {
                return browser.id;
            }
        }
        return 0;
    }

    static std::string text(int browser, const char* id) {
        return CefStandIn::evaluate(
            browser, std::string("document.getElementById('") + id + "').textContent");
    }
};

TEST_F(RoomPageTest, ThePageKnowsTheRoomAndReachesTheWindow) {
    const QString name = QStringLiteral("新手大厅 & <b>");
    RoomWindow window(1001, name);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    RoomPage* page = window.page();
    // No page before the user is in.
    EXPECT_FALSE(page->opened());
    QTest::qWait(50);
    EXPECT_EQ(browserIn(page), 0);

    QSignalSpy titles(page, &RoomPage::titleChanged);
    QSignalSpy calls(&window, &RoomWindow::pageCalled);
    window.setEntered(name, QString());
    window.setEntered(name, QString());  // once only
    window.tabs()->setCurrentWidget(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return browserIn(page) != 0; }, 15000));
    const int browser = browserIn(page);
    EXPECT_EQ(CefStandIn::browsers().size(), 1u);
    EXPECT_EQ(CefStandIn::browsers().back().url, RoomPage::urlFor(1001, name).toStdString());
    // The page's own title, once its script has run.
    const QString title = name + QStringLiteral(" \u00b7 房间页");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !titles.isEmpty() && titles.last().at(0).toString() == title; }, 15000));

    // Filled in by the page's own script, the room's name kept as text.
    EXPECT_EQ(text(browser, "room"), "1001");
    EXPECT_EQ(text(browser, "name"), name.toStdString());
    EXPECT_EQ(text(browser, "room-id"), kRoomId);

    EXPECT_EQ(CefStandIn::evaluate(browser,
                                   "document.getElementById('new-frame').click(); "
                                   "document.getElementById('status').textContent"),
              "已发到聊天室窗口。");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calls.isEmpty(); }, 5000));
    const QString sent = calls.last().at(0).toString();
    EXPECT_EQ(sent, QStringLiteral("{\"page\":\"room\",\"room\":\"1001\",\"roomId\":\"%1\"}")
                        .arg(QString::fromLatin1(kRoomId)));
    // The window shows what came.
    QListWidget* messages = window.messageList();
    ASSERT_GT(messages->count(), 0);
    bool shown = false;
    for (QLabel* label :
         messages->itemWidget(messages->item(messages->count() - 1))->findChildren<QLabel*>()) {
        shown = shown || label->text() == QStringLiteral("房间页发来：") + sent;
    }
    EXPECT_TRUE(shown);
}

}  // namespace
