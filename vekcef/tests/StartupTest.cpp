#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include "BrowserFixture.h"
#include "HostWindow.h"
#include "VekCef.h"
#include "cefstub/CefStandIn.h"
#include "platform/windows.h"

namespace {

class StartInBrowserProcess : public ::testing::TestWithParam<bool> {
protected:
    void TearDown() override {
        VEKCEF::quit();
        CefStandIn::setInitializeResult(true);
    }
};

TEST_P(StartInBrowserProcess, InitReturnsMinusOneWhetherCefStartsOrNot) {
    const bool cefStarts = GetParam();
    CefStandIn::setInitializeResult(cefStarts);
    CefStandIn::resetCalls();

    EXPECT_EQ(VEKCEF::init(), -1);
    const CefStandIn::Calls calls = CefStandIn::calls();
    EXPECT_EQ(calls.enableHighDpi, 1);
    EXPECT_EQ(calls.executeProcess, 1);
    EXPECT_EQ(calls.initialize, 1);
    EXPECT_EQ(CefStandIn::initialized(), cefStarts);
    // The main arguments carry this module's instance handle.
    EXPECT_EQ(CefStandIn::lastMainArgsInstance(), GetModuleHandleW(nullptr));

    // Only the two flags init sets may differ from their defaults; everything else is left to CEF.
    const CefSettings settings = CefStandIn::lastSettings();
    EXPECT_EQ(settings.no_sandbox, 1);
    EXPECT_EQ(settings.multi_threaded_message_loop, 1);
    EXPECT_EQ(settings.single_process, 0);
    EXPECT_TRUE(settings.browser_subprocess_path.empty());
    EXPECT_TRUE(settings.cache_path.empty());
    EXPECT_TRUE(settings.locale.empty());
    EXPECT_TRUE(settings.log_file.empty());
    EXPECT_TRUE(settings.user_agent.empty());
    EXPECT_EQ(settings.remote_debugging_port, 0);

    // Sub-processes get the renderer's application, the browser process its own.
    CefRefPtr<CefApp> renderApp = CefStandIn::executeProcessApp();
    // ExecuteProcess gets a renderer application and Initialize a browser one, and neither answers
    // for the other side.
    ASSERT_TRUE(renderApp);
    EXPECT_TRUE(renderApp->GetRenderProcessHandler());
    EXPECT_FALSE(renderApp->GetBrowserProcessHandler());
    CefRefPtr<CefApp> clientApp = CefStandIn::initializeApp();
    if (cefStarts) {
        ASSERT_TRUE(clientApp);
        EXPECT_TRUE(clientApp->GetBrowserProcessHandler());
        EXPECT_FALSE(clientApp->GetRenderProcessHandler());
    }

    // After a failed start the tab operations do nothing at all.
    if (!cefStarts) {
        // An unchanged 640x480 host without children proves no browser window was created.
        HostWindow host;
        VEKCEF::openTab(host.handle(), 300, 200, "about:blank");
        VEKCEF::resizeTab(host.handle(), 100, 100);
        EXPECT_EQ(CefStandIn::calls().createBrowser, 0);
        EXPECT_TRUE(host.children().isEmpty());
        EXPECT_EQ(host.size(), QSize(640, 480));
    }
}

INSTANTIATE_TEST_SUITE_P(CefStartsOrFails, StartInBrowserProcess, ::testing::Bool());

// quit calls CefShutdown on every call, also twice in a row and without any init.
TEST(Quit, ShutsCefDownOnEveryCallEvenWithoutInit) {
    CefStandIn::resetCalls();
    VEKCEF::quit();
    EXPECT_EQ(CefStandIn::calls().shutdown, 1);
    VEKCEF::quit();
    EXPECT_EQ(CefStandIn::calls().shutdown, 2);
}

TEST(Quit, TabOperationsAreIgnoredAfterwards) {
    CefStandIn::setInitializeResult(true);
    ASSERT_EQ(VEKCEF::init(), -1);
    ASSERT_TRUE(CefStandIn::initialized());
    VEKCEF::quit();
    // quit clears the state that tab operations check.
    EXPECT_FALSE(CefStandIn::initialized());

    CefStandIn::resetCalls();
    HostWindow host;
    VEKCEF::openTab(host.handle(), 300, 200, "about:blank");
    VEKCEF::resizeTab(host.handle(), 100, 100);
    EXPECT_EQ(CefStandIn::calls().createBrowser, 0);
    EXPECT_TRUE(host.children().isEmpty());
}

// quit shuts down with a browser still open: its window must be gone from the host.
TEST(Quit, ClosesOpenBrowsersThroughCef) {
    CefStandIn::setInitializeResult(true);
    ASSERT_EQ(VEKCEF::init(), -1);
    HostWindow host;
    VEKCEF::openTab(host.handle(), 300, 200, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return !CefStandIn::browsers().empty(); }, 5000));
    VEKCEF::quit();
    EXPECT_TRUE(CefStandIn::browsers().empty());
    EXPECT_TRUE(host.children().isEmpty());
}

// The probe program stands in for the launcher, started by CEF.
struct SubProcessCase {
    const char* kind;
    QStringList arguments;
    int exitCode;
    const char* output;
};

void PrintTo(const SubProcessCase& c, std::ostream* out) {
    *out << c.kind;
}

class StartAsSubProcess : public ::testing::TestWithParam<SubProcessCase> {};

TEST_P(StartAsSubProcess, InitRunsTheSubProcessAndTheProgramReturns) {
    const SubProcessCase& c = GetParam();
    QProcess probe;
    // Starts the probe from the test binary's folder with the switches CEF passes to a
    // sub-process.
    probe.start(QCoreApplication::applicationDirPath() + "/vekcef_probe", c.arguments);
    ASSERT_TRUE(probe.waitForFinished(20000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), c.exitCode);
    // Compares the probe's whole output, so an extra or missing line fails the case.
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()), QString::fromUtf8(c.output));
}

INSTANTIATE_TEST_SUITE_P(
    ProcessKinds, StartAsSubProcess,
    ::testing::Values(
        // A renderer registers the pages' extension and never starts CEF's browser side.
        SubProcessCase{"renderer",
                       {"--type=renderer", "--renderer-client-id=2"},
                       0,
                       "init 0\nextension v8/extern\ninitialize 0\nshutdown 0\n"},
        SubProcessCase{"gpu", {"--type=gpu-process"}, 0, "init 0\ninitialize 0\nshutdown 0\n"},
        // Without a switch it is the browser process, which needs no Qt application
        // to start CEF.
        // quit shuts CEF down, and the process exit does not do it again ...
        SubProcessCase{"browser", {}, 3, "init -1\ninitialize 1\nshutdown 1\n"},
        // ... but does when quit never ran.
        SubProcessCase{
            "browser_without_quit", {"--skip-quit"}, 3, "init -1\ninitialize 1\nshutdown 1\n"}),
    [](const ::testing::TestParamInfo<SubProcessCase>& info) {
        return std::string(info.param.kind);
    });

}  // namespace
