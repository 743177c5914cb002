#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <mutex>
#include <string>
#include <vector>

#include "cefstub/CefStandIn.h"
#include "include/cef_app.h"
#include "include/cef_client.h"
#include "include/cef_v8.h"

namespace {

TEST(CefString, KeepsUtf16AndConvertsBothWays) {
    const std::string utf8 = "A\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80";  // A ü € 😀
    const CefString text(utf8);
    EXPECT_EQ(text.length(), 5u);  // the emoji takes two units
    EXPECT_EQ(text.ToString(), utf8);
    EXPECT_EQ(CefString(text.ToWString()), text);
    EXPECT_EQ(CefString(text.c_str()), text);
    EXPECT_TRUE(CefString(static_cast<const char*>(nullptr)).empty());
    EXPECT_TRUE(CefString(static_cast<const wchar_t*>(nullptr)).empty());
}

TEST(CefListValue, GrowsOnSetAndAnswersEmptyForOtherTypes) {
    CefRefPtr<CefListValue> list = CefListValue::Create();
    EXPECT_TRUE(list->SetString(2, "two"));
    EXPECT_EQ(list->GetSize(), 3u);
    EXPECT_EQ(list->GetType(0), VTYPE_NULL);
    EXPECT_EQ(list->GetType(2), VTYPE_STRING);
    EXPECT_EQ(list->GetType(3), VTYPE_INVALID);
    EXPECT_EQ(list->GetString(2).ToString(), "two");
    EXPECT_TRUE(list->GetString(0).empty());
    list->SetInt(0, 7);
    EXPECT_EQ(list->GetInt(0), 7);
    EXPECT_TRUE(list->GetString(0).empty());

    CefRefPtr<CefListValue> copy = list->Copy();
    list->SetString(2, "changed");
    EXPECT_EQ(copy->GetString(2).ToString(), "two");
}

TEST(CefRefPtr, DeletesAtTheLastRelease) {
    struct Counted : CefBase {
        explicit Counted(bool* gone) : gone(gone) {}
        ~Counted() override { *gone = true; }
        bool* gone;
        IMPLEMENT_REFCOUNTING(Counted);
    };
    bool gone = false;
    {
        CefRefPtr<Counted> first(new Counted(&gone));
        EXPECT_TRUE(first->HasOneRef());
        CefRefPtr<CefBase> second = first;
        EXPECT_FALSE(first->HasOneRef());
        first = nullptr;
        EXPECT_FALSE(gone);
    }
    EXPECT_TRUE(gone);
}

// A client recording what the runtime tells it, and on which thread.
class Client : public CefClient,
               public CefDisplayHandler,
               public CefLifeSpanHandler,
               public CefLoadHandler {
public:
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }

    void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) override {
        note("title " + title.ToString());
    }
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
        note("created " + std::to_string(browser->GetIdentifier()));
    }
    bool DoClose(CefRefPtr<CefBrowser>) override {
        note("do-close");
        return keepOpen;
    }
    void OnBeforeClose(CefRefPtr<CefBrowser>) override { note("before-close"); }
    void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, ErrorCode code,
                     const CefString& text, const CefString&) override {
        note("error " + std::to_string(code) + " " + text.ToString());
    }

    std::vector<std::string> events() {
        std::lock_guard<std::mutex> lock(mutex);
        return log;
    }
    bool sawGuiThread() {
        std::lock_guard<std::mutex> lock(mutex);
        return onGui;
    }

    bool keepOpen = false;

private:
    void note(const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex);
        log.push_back(event);
        onGui = onGui || QThread::currentThread() == QCoreApplication::instance()->thread();
    }

    std::mutex mutex;
    std::vector<std::string> log;
    bool onGui = false;

    IMPLEMENT_REFCOUNTING(Client);
};

class StandInRuntime : public ::testing::Test {
protected:
    void SetUp() override {
        CefStandIn::setInitializeResult(true);
        CefSettings settings;
        settings.multi_threaded_message_loop = 1;
        ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
        host.resize(400, 300);
        client = new Client;
    }
    void TearDown() override { CefShutdown(); }

    CefStandIn::Browser open(const std::string& url) {
        CefWindowInfo info;
        info.parent_window = reinterpret_cast<HWND>(host.winId());
        info.style = WS_CHILD | WS_VISIBLE;
        info.width = 200;
        info.height = 100;
        const size_t before = CefStandIn::browsers().size();
        EXPECT_TRUE(
            CefBrowserHost::CreateBrowser(info, client.get(), url, CefBrowserSettings(), nullptr));
        EXPECT_TRUE(QTest::qWaitFor([&] { return CefStandIn::browsers().size() > before; }));
        return CefStandIn::browsers().back();
    }

    static CefStandIn::Browser state(int id) {
        for (const CefStandIn::Browser& b : CefStandIn::browsers()) {
            if (b.id == id) {
                return b;
            }
        }
        return {};
    }

    QWidget host;
    CefRefPtr<Client> client;
};

TEST_F(StandInRuntime, BrowsersAreChildWindowsAndEventsComeOnTheUiThread) {
    const CefStandIn::Browser b = open("");
    QWidget* window = QWidget::find(reinterpret_cast<WId>(b.window));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), &host);
    EXPECT_EQ(window->geometry(), QRect(0, 0, 200, 100));
    EXPECT_EQ(b.browser->GetHost()->GetWindowHandle(), b.window);

    b.browser->GetMainFrame()->LoadString("<html><title> Hello  &amp; bye </title></html>",
                                          "about:page");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state(b.id).titleChanges == 1; }));
    EXPECT_EQ(state(b.id).url, "about:page");
    EXPECT_EQ(client->events().back(), "title Hello & bye");
    EXPECT_FALSE(client->sawGuiThread());
}

TEST_F(StandInRuntime, RefusedConnectionsReportALoadError) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    const CefStandIn::Browser b = open("http://127.0.0.1:" + std::to_string(port) + "/");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state(b.id).loadErrors.empty(); }, 10000));
    EXPECT_EQ(state(b.id).loadErrors[0].code, ERR_CONNECTION_REFUSED);
    EXPECT_EQ(client->events().back(), "error -102 ERR_CONNECTION_REFUSED");
    EXPECT_TRUE(state(b.id).html.empty());
}

TEST_F(StandInRuntime, ClosingAsksDoCloseAndDestroyingTheParentCloses) {
    const CefStandIn::Browser first = open("");
    QPointer<QWidget> window = QWidget::find(reinterpret_cast<WId>(first.window));

    client->keepOpen = true;
    first.browser->GetHost()->CloseBrowser(false);
    ASSERT_TRUE(CefStandIn::flush());
    EXPECT_EQ(client->events().back(), "do-close");
    EXPECT_EQ(CefStandIn::browsers().size(), 1u);

    client->keepOpen = false;
    first.browser->GetHost()->CloseBrowser(false);
    ASSERT_TRUE(QTest::qWaitFor([] { return CefStandIn::browsers().empty(); }));
    EXPECT_EQ(client->events().back(), "before-close");
    EXPECT_TRUE(window.isNull());

    const CefStandIn::Browser second = open("");
    delete QWidget::find(reinterpret_cast<WId>(second.window));
    ASSERT_TRUE(QTest::qWaitFor([] { return CefStandIn::browsers().empty(); }));
    EXPECT_EQ(client->events().back(), "before-close");
}

TEST(StandInProcess, BrowserProcessRunsNoSubProcessAndNeedsTheRuntimeForBrowsers) {
    EXPECT_EQ(CefExecuteProcess(CefMainArgs(), nullptr, nullptr), -1);
    EXPECT_FALSE(
        CefBrowserHost::CreateBrowser(CefWindowInfo(), nullptr, "", CefBrowserSettings(), nullptr));
    EXPECT_FALSE(CefRegisterExtension("x", "native function x();", nullptr));

    CefStandIn::setInitializeResult(false);
    EXPECT_FALSE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
    EXPECT_FALSE(CefStandIn::initialized());
    CefStandIn::setInitializeResult(true);
}

}  // namespace
