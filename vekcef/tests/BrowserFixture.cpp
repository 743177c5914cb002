#include "BrowserFixture.h"

#include <QTest>

#include "VekCef.h"

void BrowserFixture::SetUp() {
    CefStandIn::setInitializeResult(true);
    ASSERT_LT(VEKCEF::init(), 0);
    ASSERT_TRUE(CefStandIn::initialized());
}

void BrowserFixture::TearDown() {
    VEKCEF::quit();
}

std::vector<CefStandIn::Browser> BrowserFixture::browsersIn(HostWindow& host) {
    std::vector<CefStandIn::Browser> out;
    for (const CefStandIn::Browser& browser : CefStandIn::browsers()) {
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
    const bool created = QTest::qWaitFor([&] { return browsersIn(host).size() >= count; }, 5000);
    EXPECT_TRUE(created) << "no browser created in the host";
    return created ? browsersIn(host).back() : CefStandIn::Browser();
}

CefStandIn::Browser BrowserFixture::waitForLoads(int id, int loads) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return state(id).loadsFinished >= loads; }, 5000))
        << "page not loaded";
    return state(id);
}

QWidget* BrowserFixture::windowOf(const CefStandIn::Browser& browser) {
    return QWidget::find(reinterpret_cast<WId>(browser.window));
}
