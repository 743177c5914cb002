#include "BrowserFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "VekCef.h"

void BrowserFixture::SetUp() {
    CefStandIn::setInitializeResult(true);
    // A negative result proves this ran as the browser process, not as a sub-process.
    ASSERT_LT(VEKCEF::init(), 0);
    ASSERT_TRUE(CefStandIn::initialized());
}

void BrowserFixture::TearDown() {
    VEKCEF::quit();
}

std::vector<CefStandIn::Browser> BrowserFixture::browsersIn(HostWindow& host) {
    std::vector<CefStandIn::Browser> out;
    for (const CefStandIn::Browser& browser : CefStandIn::browsers()) {
        // Browsers not yet reported created are skipped, which is why a just-opened tab is not
        // found at once.
        if (browser.parent == host.hwnd() && browser.created) {
            out.push_back(browser);
        }
    }
    return out;
}

CefStandIn::Browser BrowserFixture::state(int id) {
    for (const CefStandIn::Browser& browser : CefStandIn::browsers()) {
        if (browser.id == id) {
            return browser;
        }
    }
    return {};
}

CefStandIn::Browser BrowserFixture::waitForBrowser(HostWindow& host, size_t count) {
    const bool created = QTest::qWaitFor([&] { return browsersIn(host).size() >= count; }, 10000);
    EXPECT_TRUE(created) << "no browser created in the host";
    // On timeout the failure is recorded but a default Browser is returned, so the test continues
    // with empty values instead of indexing an empty list.
    return created ? browsersIn(host).back() : CefStandIn::Browser();
}

CefStandIn::Browser BrowserFixture::waitForLoads(int id, int loads) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return state(id).loadsFinished >= loads; }, 10000))
        << "page not loaded";
    return state(id);
}

bool BrowserFixture::waitForTitle(HostWindow& host, const std::string& title) {
    return QTest::qWaitFor(
        [&] {
            const std::vector<HostWindow::Notify> titles = host.titleChanges();
            // Only the latest title counts, so the engine's earlier address title does not satisfy
            // the wait.
            return !titles.empty() && titles.back().wParam == title;
        },
        10000);
}

std::string BrowserFixture::scriptString(const std::string& text) {
    const QByteArray array =
        QJsonDocument(QJsonArray{QString::fromStdString(text)}).toJson(QJsonDocument::Compact);
    // Wraps text in a one-element JSON array and strips the brackets, leaving a quoted, escaped
    // literal: ab"c becomes ["ab\"c"], then "ab\"c".
    return array.mid(1, array.size() - 2).toStdString();
}

QWidget* BrowserFixture::windowOf(const CefStandIn::Browser& browser) {
    // Null when the handle belongs to no Qt widget.
    return QWidget::find(reinterpret_cast<WId>(browser.window));
}
