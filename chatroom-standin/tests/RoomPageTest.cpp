// The room's own page in its tab of the room window, in the embedded browser:
// it reads the room's identifier through the page bridge, and its button
// reaches the window through HostWindowNotify, which shows the page's note.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <string>

#include <vekcef/VekCef.h>

#include "RoomPage.h"
#include "RoomWindow.h"
#include "WrappingText.h"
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

    // What row i of the message list shows.
    static QString texts(QListWidget* list, int i) {
        QStringList shown;
        for (WrappingText* text : list->itemWidget(list->item(i))->findChildren<WrappingText*>()) {
            shown << text->toPlainText();
        }
        return shown.join(QLatin1Char('|'));
    }
    static QString lastRow(QListWidget* list) {
        return list->count() ? texts(list, list->count() - 1) : QString();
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

    // The button: the window shows the page's note as a sentence among the
    // messages and turns to them.
    EXPECT_EQ(CefStandIn::evaluate(browser,
                                   "document.getElementById('new-frame').click(); "
                                   "document.getElementById('new-frame').textContent"),
              "在聊天页显示房间信息");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calls.isEmpty(); }, 5000));
    const QJsonObject sent =
        QJsonDocument::fromJson(calls.last().at(0).toString().toUtf8()).object();
    EXPECT_EQ(sent.value("page").toString(), "room");
    EXPECT_EQ(sent.value("room").toString(), "1001");
    EXPECT_EQ(sent.value("roomId").toString(), QString::fromLatin1(kRoomId));
    const QString sentence =
        QStringLiteral("房间页：这里是") + name + QStringLiteral("，房间号 1001。");
    EXPECT_EQ(lastRow(window.messageList()), sentence);
    EXPECT_EQ(window.tabs()->currentWidget(), window.messageList());

    // Whatever else a page sends shows as plain text, one line, bounded; and
    // never as the raw call.
    window.tabs()->setCurrentWidget(page);
    const int rows = window.messageList()->count();
    CefStandIn::evaluate(browser,
                         "V8_Extern_NewFrame(JSON.stringify({note: '<img src=x "
                         "onerror=alert(1)>\\n' + '长'.repeat(5000)}))");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.messageList()->count() > rows; }, 5000));
    const QString hostile = lastRow(window.messageList());
    EXPECT_TRUE(hostile.startsWith(QStringLiteral("房间页：<img src=x onerror=alert(1)> 长长")))
        << hostile.left(60).toStdString();
    EXPECT_LE(hostile.size(), 200);
    EXPECT_TRUE(hostile.endsWith(QStringLiteral("…")));
    CefStandIn::evaluate(browser, "V8_Extern_NewFrame('{\"page\":\"room\"}')");
    CefStandIn::evaluate(browser, "V8_Extern_NewFrame('not a note')");
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.count() >= 4; }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(window.messageList()->count(), rows + 1);
    for (int i = 0; i < window.messageList()->count(); ++i) {
        EXPECT_FALSE(texts(window.messageList(), i).contains(QLatin1Char('{')));
    }
}

}  // namespace
