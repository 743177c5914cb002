#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <memory>
#include <set>
#include <string>

#include "BrowserFixture.h"
#include "HostWindow.h"
#include "PageServer.h"
#include "ResidentMemory.h"
#include "VekCef.h"
#include "cefstub/CefStandIn.h"
#include "include/cef_browser.h"

namespace {

using Tabs = BrowserFixture;

// toStdString yields UTF-8, the encoding openTab expects.
std::string std8(const QString& text) {
    return text.toStdString();
}

TEST_F(Tabs, OpenTabPutsABrowserIntoTheHostAtTheTopLeftCorner) {
    PageServer server;
    server.page("/a", "<html><head><title>A</title></head><body>a</body></html>");
    HostWindow host;
    HostWindow noUrlHost;

    VEKCEF::openTab(host.handle(), 300, 200, std8(server.url("/a")).c_str());
    // A null url opens a browser whose recorded address stays empty.
    VEKCEF::openTab(noUrlHost.handle(), 120, 80, nullptr);

    const CefStandIn::Browser browser = waitForLoads(waitForBrowser(host).id, 1);
    EXPECT_EQ(browser.url, std8(server.url("/a")));
    QWidget* window = windowOf(browser);
    ASSERT_NE(window, nullptr);
    // The browser window is a visible child of the host, at (0, 0) and with the size passed to
    // openTab.
    EXPECT_EQ(window->parentWidget(), &host);
    EXPECT_EQ(window->geometry(), QRect(0, 0, 300, 200));
    EXPECT_FALSE(window->isHidden());

    const CefStandIn::Browser blank = waitForBrowser(noUrlHost);
    EXPECT_EQ(blank.url, "");
    EXPECT_EQ(windowOf(blank)->geometry(), QRect(0, 0, 120, 80));
}

TEST_F(Tabs, ResizeRightAfterOpenHasNoEffect) {
    HostWindow host;
    VEKCEF::openTab(host.handle(), 300, 200, nullptr);
    // CEF has not reported the browser yet: it is made on CEF's UI thread,
    // which needs this thread to create the window.
    VEKCEF::resizeTab(host.handle(), 500, 400);

    const CefStandIn::Browser browser = waitForBrowser(host);
    // After flush a delayed resize would already have applied, so the size at open time proves the
    // early call was dropped.
    ASSERT_TRUE(CefStandIn::flush());
    EXPECT_EQ(windowOf(browser)->geometry(), QRect(0, 0, 300, 200));

    // Once reported it resizes.
    VEKCEF::resizeTab(host.handle(), 500, 400);
    // Once the browser is reported, the resize applies synchronously.
    EXPECT_EQ(windowOf(browser)->geometry(), QRect(0, 0, 500, 400));
}

TEST_F(Tabs, ResizeActsOnTheOldestBrowserOfThatHostOnly) {
    HostWindow host;
    HostWindow other;
    VEKCEF::openTab(host.handle(), 300, 200, nullptr);
    VEKCEF::openTab(host.handle(), 310, 210, nullptr);
    VEKCEF::openTab(other.handle(), 320, 220, nullptr);
    waitForBrowser(host, 2);
    waitForBrowser(other);
    const std::vector<CefStandIn::Browser> tabs = browsersIn(host);
    // browsersIn keeps creation order, so tabs[0] is the older browser.
    QWidget* older = windowOf(tabs[0]);
    QWidget* newer = windowOf(tabs[1]);
    // The newer browser starts on top, so the later check shows the resize raised the older one.
    ASSERT_EQ(host.children().last(), newer);
    // The older one sits somewhere else first, to see it moved back.
    older->move(15, 25);

    VEKCEF::resizeTab(host.handle(), 640, 480);
    // Only the oldest browser of this host is moved back and sized; its sibling and the other
    // host's browser keep their sizes.
    EXPECT_EQ(older->geometry(), QRect(0, 0, 640, 480));
    EXPECT_EQ(newer->geometry(), QRect(0, 0, 310, 210));
    EXPECT_EQ(windowOf(browsersIn(other)[0])->geometry(), QRect(0, 0, 320, 220));
    // Placed on top of its siblings.
    EXPECT_EQ(host.children().last(), older);

    // A host without a browser: nothing happens.
    HostWindow empty;
    // A host without browsers changes nothing, not even another host's tabs.
    VEKCEF::resizeTab(empty.handle(), 10, 10);
    EXPECT_EQ(newer->geometry(), QRect(0, 0, 310, 210));
}

TEST_F(Tabs, AClosedBrowserLeavesTheListAndTheNextOneIsResized) {
    HostWindow host;
    VEKCEF::openTab(host.handle(), 300, 200, nullptr);
    VEKCEF::openTab(host.handle(), 310, 210, nullptr);
    waitForBrowser(host, 2);
    const std::vector<CefStandIn::Browser> tabs = browsersIn(host);

    // The handler lets CEF's standard close go ahead.
    tabs[0].browser->GetHost()->CloseBrowser(false);
    // The closed browser drops out of the records once CEF finishes the close.
    ASSERT_TRUE(QTest::qWaitFor([&] { return browsersIn(host).size() == 1; }, 5000));

    VEKCEF::resizeTab(host.handle(), 640, 480);
    // The remaining browser is now the oldest in the host, so it is the one resized.
    EXPECT_EQ(windowOf(tabs[1])->geometry(), QRect(0, 0, 640, 480));
}

TEST_F(Tabs, ANewHandlerServesTabsAfterTheLastBrowserClosed) {
    PageServer server;
    server.page("/t", "<html><title>Again</title></html>");
    {
        HostWindow first;
        VEKCEF::openTab(first.handle(), 300, 200, nullptr);
        waitForBrowser(first);
    }  // the host goes, and its browser with it
    // Destroying the host window takes its browser with it; the records must empty before the next
    // open.
    ASSERT_TRUE(QTest::qWaitFor([] { return CefStandIn::browsers().empty(); }, 5000));
    ASSERT_TRUE(CefStandIn::flush());

    HostWindow second;
    VEKCEF::openTab(second.handle(), 300, 200, std8(server.url("/t")).c_str());
    // Title notifications and resizing both work for the new tab after the last browser is gone.
    EXPECT_TRUE(waitForTitle(second, "Again"));
    VEKCEF::resizeTab(second.handle(), 50, 60);
    EXPECT_EQ(windowOf(browsersIn(second)[0])->size(), QSize(50, 60));
    // CEF's own message loop is never run here, so nothing asks it to quit.
    EXPECT_EQ(CefStandIn::calls().quitMessageLoop, 0);
}

TEST_F(Tabs, TitleChangesReachTheHostAsHostWindowNotify) {
    PageServer server;
    // Non-ASCII UTF-8 in the title checks it reaches the host unchanged.
    const std::string title = "Zimmer \xE2\x80\x93 \xC3\x9C \xF0\x9F\x98\x80";  // – Ü 😀
    server.page("/t", QByteArray("<html><head><title>") + title.c_str() + "</title></head></html>");
    HostWindow host;
    VEKCEF::openTab(host.handle(), 300, 200, std8(server.url("/t")).c_str());

    ASSERT_TRUE(waitForTitle(host, title));
    // Before the page names itself the engine titles it by its address.
    for (const HostWindow::Notify& note : host.notes) {
        // Every note, including the early address title, is a title change: wParam set and lParam
        // 0.
        EXPECT_EQ(note.message, VEKCEF::HostWindowNotify);
        EXPECT_TRUE(note.hasWParam);
        EXPECT_FALSE(note.hasLParam);
        EXPECT_TRUE(note.onGuiThread);
    }
}

TEST_F(Tabs, PageScriptRunsAndItsStyleApplies) {
    PageServer server;
    server.page("/styled",
                "<html><head><style>.gone { display: none } p { color: rgb(1, 2, 3) }</style>"
                "<script>document.title = 'made by script ' + (6 * 7);</script></head>"
                "<body><p id=\"shown\">shown</p><p id=\"hidden\" class=\"gone\">hidden</p>"
                "</body></html>");
    HostWindow host;
    VEKCEF::openTab(host.handle(), 300, 200, std8(server.url("/styled")).c_str());
    const int id = waitForBrowser(host).id;

    // The title 42 can only come from the page's script computing 6 * 7, so script ran.
    EXPECT_TRUE(waitForTitle(host, "made by script 42"));
    waitForLoads(id, 1);
    const std::string hidden = "getComputedStyle(document.getElementById('hidden'))";
    EXPECT_EQ(CefStandIn::evaluate(id, hidden + ".display"), "none");
    // offsetHeight 0 shows display: none took effect in layout, not only in computed style.
    EXPECT_EQ(CefStandIn::evaluate(id, "document.getElementById('hidden').offsetHeight"), "0");
    EXPECT_EQ(CefStandIn::evaluate(id, "getComputedStyle(document.getElementById('shown')).color"),
              "rgb(1, 2, 3)");
    EXPECT_EQ(CefStandIn::evaluate(id, "document.body.innerText.trim()"), "shown");
}

TEST_F(Tabs, AStoppedLoadLeavesThePageAsItWas) {
    PageServer server;
    server.page("/first", "<html><title>First</title><body>first page</body></html>");
    // The slow page is answered after 10000 ms, so its load is still pending when it is stopped.
    server.page("/slow", "<html><title>Slow</title></html>", 10000);
    HostWindow host;
    VEKCEF::openTab(host.handle(), 300, 200, std8(server.url("/first")).c_str());
    const CefStandIn::Browser browser = waitForLoads(waitForBrowser(host).id, 1);

    browser.browser->GetMainFrame()->LoadURL(std8(server.url("/slow")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state(browser.id).loading; }, 5000));
    browser.browser->StopLoad();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state(browser.id).loadErrors.empty(); }, 5000));
    // A short quiet wait lets any late load event arrive before the record is read.
    QTest::qWait(300);
    ASSERT_TRUE(CefStandIn::flush());

    const CefStandIn::Browser after = state(browser.id);
    ASSERT_EQ(after.loadErrors.size(), 1u);
    // -3 is CEF's ERR_ABORTED: the stopped load is reported once as aborted.
    EXPECT_EQ(after.loadErrors[0].code, -3);
    EXPECT_EQ(after.loadErrors[0].url, std8(server.url("/slow")));
    // Still one finished load and the first page's text: stopping shows no error page.
    EXPECT_EQ(after.loadsFinished, 1);
    EXPECT_EQ(CefStandIn::evaluate(browser.id, "document.body.innerText"), "first page");
}

TEST_F(Tabs, ALoadAbortedByANewLoadLeavesNoErrorPage) {
    PageServer server;
    server.page("/slow", "<html><title>Slow</title></html>", 10000);
    server.page("/next", "<html><title>Next</title><body>next page</body></html>");
    HostWindow host;
    VEKCEF::openTab(host.handle(), 300, 200, std8(server.url("/slow")).c_str());
    const CefStandIn::Browser browser = waitForBrowser(host);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state(browser.id).loading; }, 5000));

    // The new load aborts the pending slow one.
    browser.browser->GetMainFrame()->LoadURL(std8(server.url("/next")));
    waitForLoads(browser.id, 1);
    EXPECT_TRUE(waitForTitle(host, "Next"));
    QTest::qWait(300);
    ASSERT_TRUE(CefStandIn::flush());

    const CefStandIn::Browser after = state(browser.id);
    // The aborted slow load is reported once with -3, yet the next page replaces it without any
    // error page.
    ASSERT_EQ(after.loadErrors.size(), 1u);
    EXPECT_EQ(after.loadErrors[0].code, -3);
    EXPECT_EQ(after.loadErrors[0].url, std8(server.url("/slow")));
    EXPECT_EQ(after.loadsFinished, 1);
    EXPECT_EQ(after.url, std8(server.url("/next")));
    EXPECT_EQ(CefStandIn::evaluate(browser.id, "document.body.innerText"), "next page");
}

TEST_F(Tabs, ALoadThePageStartsItselfFailsLikeAnyOther) {
    const std::string target =
        "http://127.0.0.1:" + std::to_string(PageServer::closedPort()) + "/away";
    PageServer server;
    server.page("/jump", QByteArray("<html><body>jump<script>setTimeout(function() {"
                                    " location.href = '") +
                             target.c_str() + "'; }, 50);</script></body></html>");
    HostWindow host;
    VEKCEF::openTab(host.handle(), 300, 200, std8(server.url("/jump")).c_str());
    const int id = waitForBrowser(host).id;
    // The page, then the error page in place of where it went.
    const CefStandIn::Browser browser = waitForLoads(id, 2);
    ASSERT_EQ(browser.loadErrors.size(), 1u);
    // -102 is ERR_CONNECTION_REFUSED, as the error text below spells out.
    EXPECT_EQ(browser.loadErrors[0].code, -102);
    EXPECT_EQ(browser.loadErrors[0].url, target);
    EXPECT_EQ(CefStandIn::evaluate(id, "document.body.innerText"),
              "Failed to load URL " + target + " with error ERR_CONNECTION_REFUSED (-102).");
}

TEST_F(Tabs, AnHttpErrorAnswerIsAPageNotALoadError) {
    PageServer server;
    // An empty body with status 404.
    server.page("/missing", "", 0, 404);
    HostWindow host;
    VEKCEF::openTab(host.handle(), 300, 200, std8(server.url("/missing")).c_str());
    const CefStandIn::Browser browser = waitForLoads(waitForBrowser(host).id, 1);
    ASSERT_TRUE(CefStandIn::flush());
    // A 404 answer counts as a loaded page with no load error, shown under its own address.
    EXPECT_TRUE(state(browser.id).loadErrors.empty());
    EXPECT_EQ(state(browser.id).url, std8(server.url("/missing")));
}

// A server's answer is a page whatever its status and whatever its text says,
// even when it names a network error.
struct HttpAnswerCase {
    const char* kind;
    int status;
    const char* text;
};

void PrintTo(const HttpAnswerCase& c, std::ostream* out) {
    *out << c.kind;
}

class HttpAnswer : public BrowserFixture, public ::testing::WithParamInterface<HttpAnswerCase> {};

TEST_P(HttpAnswer, IsShownAndNeverJudgedByItsText) {
    const HttpAnswerCase& c = GetParam();
    PageServer server;
    // The body text names network errors on purpose; only the status of the answer may matter.
    server.page("/help", QByteArray("<html><body>") + c.text + "</body></html>", 0, c.status);
    HostWindow host;
    VEKCEF::openTab(host.handle(), 300, 200, std8(server.url("/help")).c_str());
    const CefStandIn::Browser browser = waitForLoads(waitForBrowser(host).id, 1);
    ASSERT_TRUE(CefStandIn::flush());
    EXPECT_TRUE(state(browser.id).loadErrors.empty());
    // The text is shown as the page, not replaced by an error page.
    EXPECT_EQ(CefStandIn::evaluate(browser.id, "document.body.innerText"), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, HttpAnswer,
    ::testing::Values(
        HttpAnswerCase{"notFoundNamingARefusal", 404,
                       "Not here. If you see ERR_CONNECTION_REFUSED, start the server."},
        HttpAnswerCase{"serverErrorNamingAnError", 500, "net::ERR_NAME_NOT_RESOLVED (-105)"},
        HttpAnswerCase{"okNamingAnError", 200, "ERR_TIMED_OUT"}),
    [](const ::testing::TestParamInfo<HttpAnswerCase>& info) {
        return std::string(info.param.kind);
    });

// A hostile page sends the browser to an enormous address that fails: the
// failure is reported once and the browser then rests; the error page shows
// what the engine can take of the address and is titled by it.
struct LongAddressCase {
    const char* kind;
    int length;  // of the path
    char fill;
    int code;
};

void PrintTo(const LongAddressCase& c, std::ostream* out) {
    *out << c.kind;
}

class LongAddress : public BrowserFixture, public ::testing::WithParamInterface<LongAddressCase> {};

TEST_P(LongAddress, FailsOnceAndThenRests) {
    const LongAddressCase& c = GetParam();
    // The path is c.length copies of c.fill, e.g. 409600 '<' characters for markup400k, behind a
    // port that refuses.
    const std::string url = "http://127.0.0.1:" + std::to_string(PageServer::closedPort()) + "/" +
                            std::string(c.length, c.fill);
    HostWindow host;
    VEKCEF::openTab(host.handle(), 300, 200, url.c_str());
    const int id = waitForBrowser(host).id;
    // Its error page is the one page shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state(id).loadsFinished >= 1; }, 30000));
    ASSERT_TRUE(CefStandIn::flush());
    // Memory baseline for the quiet 1.5 s that follows; growth must stay below 100 MiB, so the
    // browser neither reloads nor keeps working.
    const qint64 before = residentKb();
    QTest::qWait(1500);
    ASSERT_TRUE(CefStandIn::flush());

    const CefStandIn::Browser browser = state(id);
    ASSERT_EQ(browser.loadErrors.size(), 1u);
    EXPECT_EQ(browser.loadErrors[0].code, c.code);
    EXPECT_EQ(browser.loadErrors[0].url, url);
    // Exactly one finished load and one error: the failure is not retried.
    EXPECT_EQ(browser.loadsFinished, 1);
    EXPECT_FALSE(browser.loading);
    EXPECT_LT(residentKb() - before, 100 * 1024);
    const std::string shown = CefStandIn::evaluate(id, "document.body.innerText.slice(0, 40)");
    // Only the first 40 characters are compared: the 19 of "Failed to load URL " followed by the
    // start of the address.
    EXPECT_EQ(shown, ("Failed to load URL " + url).substr(0, 40));

    const std::vector<HostWindow::Notify> titles = host.titleChanges();
    ASSERT_FALSE(titles.empty());
    for (const HostWindow::Notify& title : titles) {
        // No title starting with data: reaches the host, so the error page's own address never
        // becomes the title.
        EXPECT_NE(title.wParam.rfind("data:", 0), 0u) << title.wParam.substr(0, 60);
    }
    // The last title is the address cut to its first 4096 characters.
    EXPECT_EQ(titles.back().wParam, url.substr(0, 4096));
}

// The two 400 KiB cases expect a refused connection, so the address is still tried; the 3 MiB one
// expects -300, CEF's ERR_INVALID_URL.
INSTANTIATE_TEST_SUITE_P(Addresses, LongAddress,
                         ::testing::Values(
                             // Each character of the address grows eightfold on the error page's
                             // way to the engine ("&lt;", then every byte but letters encoded).
                             LongAddressCase{"markup400k", 400 * 1024, '<', -102},
                             LongAddressCase{"letters400k", 400 * 1024, 'a', -102},
                             // More than the engine loads at all.
                             LongAddressCase{"letters3m", 3 * 1024 * 1024, 'a', -300}),
                         [](const ::testing::TestParamInfo<LongAddressCase>& info) {
                             return std::string(info.param.kind);
                         });

struct ErrorPageCase {
    const char* kind;
    const char* origin;  // null: a loopback port on which nothing listens
    const char* path;
    const char* shownPath;  // the path as the error page's markup shows it
    int code;
    const char* text;
};

void PrintTo(const ErrorPageCase& c, std::ostream* out) {
    *out << c.kind;
}

class ErrorPage : public BrowserFixture, public ::testing::WithParamInterface<ErrorPageCase> {};

TEST_P(ErrorPage, AnUnreachableHostShowsTheFailedToLoadPage) {
    const ErrorPageCase& c = GetParam();
    // With a null origin the address points to a loopback port on which nothing listens.
    const std::string origin =
        c.origin ? c.origin : "http://127.0.0.1:" + std::to_string(PageServer::closedPort());
    const std::string url = origin + c.path;
    HostWindow host;
    VEKCEF::openTab(host.handle(), 300, 200, url.c_str());
    const int id = waitForBrowser(host).id;
    ASSERT_TRUE(QTest::qWaitFor([&] { return state(id).loadsFinished >= 1; }, 30000));
    const CefStandIn::Browser browser = state(id);

    ASSERT_EQ(browser.loadErrors.size(), 1u);
    EXPECT_EQ(browser.loadErrors[0].code, c.code);
    EXPECT_EQ(browser.loadErrors[0].text, c.text);
    EXPECT_EQ(browser.loadErrors[0].url, url);
    // The error page is shown under the failed address.
    EXPECT_EQ(browser.url, url);
    const std::string message = "Failed to load URL " + url + " with error " + c.text + " (" +
                                std::to_string(c.code) + ").";
    EXPECT_EQ(CefStandIn::evaluate(id, "document.body.innerText"), message);
    // Compares the whole markup: <, > and & of the address appear escaped as shownPath, so address
    // text can never become markup.
    EXPECT_EQ(CefStandIn::evaluate(id, "document.documentElement.outerHTML"),
              "<html><head></head><body bgcolor=\"white\"><h2>Failed to load URL " + origin +
                  c.shownPath + " with error " + c.text + " (" + std::to_string(c.code) +
                  ").</h2></body></html>");
}

INSTANTIATE_TEST_SUITE_P(
    Urls, ErrorPage,
    ::testing::Values(
        ErrorPageCase{"refused", nullptr, "/page?x=1", "/page?x=1", -102, "ERR_CONNECTION_REFUSED"},
        // Markup in the address stays text on the error page.
        ErrorPageCase{"markup", nullptr, "/p#<b onclick=\"x()\">&",
                      "/p#&lt;b onclick=\"x()\"&gt;&amp;", -102, "ERR_CONNECTION_REFUSED"},
        ErrorPageCase{"unresolved", "http://no-such-host.invalid", "/", "/", -105,
                      "ERR_NAME_NOT_RESOLVED"}),
    [](const ::testing::TestParamInfo<ErrorPageCase>& info) {
        return std::string(info.param.kind);
    });

// The first visible top-level widget not in before, or null when there is none.
QWidget* newTopLevel(const std::set<QWidget*>& before) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!before.count(widget) && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

TEST_F(Tabs, LoadUrlShowsThePageInAWindowTitledByThePage) {
    PageServer server;
    server.page("/view", "<html><head><title>Page \xC3\xBC</title></head></html>");
    const QList<QWidget*> existing = QApplication::topLevelWidgets();
    const std::set<QWidget*> before(existing.begin(), existing.end());

    VEKCEF::loadURL(std8(server.url("/view")).c_str(), 320, 240);
    // A QPointer turns null when the view deletes itself after closing.
    QPointer<QWidget> view = newTopLevel(before);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->size(), QSize(320, 240));
    // The page's title reaches the view as a HostWindowNotify, which the view makes its window
    // title.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->windowTitle() == "Page \u00FC"; }, 10000));

    // The newest record belongs to the view's browser, as its parent window confirms.
    const CefStandIn::Browser browser = CefStandIn::browsers().back();
    EXPECT_EQ(browser.parent, reinterpret_cast<HWND>(view->winId()));
    EXPECT_EQ(windowOf(browser)->size(), QSize(320, 240));
    // Resizing the view resizes its browser synchronously through resizeEvent.
    view->resize(400, 300);
    EXPECT_EQ(windowOf(browser)->size(), QSize(400, 300));

    // A page call names the function in wParam: the view takes that as title.
    EXPECT_EQ(CefStandIn::evaluate(browser.id, "V8_Extern_NewFrame('{}')"), "true");
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->windowTitle() == "V8_Extern_NewFrame"; }, 5000));

    view->close();
    // Closing deletes the view, and its browser is closed with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.isNull(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([] { return CefStandIn::browsers().empty(); }, 5000));
}

}  // namespace
