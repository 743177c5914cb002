#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTest>

#include <cstdio>
#include <string>

#include "BrowserFixture.h"
#include "GuiThreadWatch.h"
#include "HostWindow.h"
#include "PageServer.h"
#include "VekCef.h"
#include "cefstub/CefStandIn.h"
#include "include/cef_v8.h"

namespace {

// Expected values compared verbatim with the getters' results; the tests also check that every
// getter yields 32 lowercase hex digits.
const char kHostId[] = "8c9e3b5f0a5f84a1c1c7e2d6d8a28999";
const char kRoomId[] = "e8a3b0c5d7f1426e9b0c8d3a1f6e24b7";

// A page of the service open in a host window; its own script reads the
// identifiers as it loads.
class Bridge : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        // The page's inline script reads the bridge while the head is parsed, so the "early"
        // variable proves the globals exist before any page code runs.
        server.page("/page",
                    "<html><head><script>"
                    "var early = typeof V8_Extern_NewFrame + ' ' + V8_Extern_GetUserId();"
                    "</script></head><body>page</body></html>");
        VEKCEF::openTab(host.handle(), 300, 200, url().c_str());
        // pageId is the browser's id after its first finished load; call() without a page targets
        // it.
        pageId = waitForLoads(waitForBrowser(host).id, 1).id;
    }

    std::string url() const { return server.url("/page").toStdString(); }

    // The page's script calls the function with the arguments (script text).
    std::string call(int page, const std::string& function, const std::string& arguments = "") {
        return CefStandIn::evaluate(page, function + "(" + arguments + ")");
    }
    std::string call(const std::string& function, const std::string& arguments = "") {
        return call(pageId, function, arguments);
    }

    PageServer server;
    HostWindow host;
    int pageId = 0;
};

TEST_F(Bridge, TheRendererRegistersTheExtensionOnce) {
    const std::vector<CefStandIn::Extension> extensions = CefStandIn::extensions();
    // Exactly one extension must exist, whatever pages are open.
    ASSERT_EQ(extensions.size(), 1u);
    const CefStandIn::Extension& extension = extensions[0];
    EXPECT_EQ(extension.name, "v8/extern");
    EXPECT_EQ(extension.natives,
              (std::vector<std::string>{"V8_Extern_NewFrame", "V8_Extern_GetHostId",
                                        "V8_Extern_GetRoomId", "V8_Extern_GetUserId"}));

    // One self-invoking function; each global hands its call, parameters and
    // all, to the native function of its own name.
    const QString code = QString::fromStdString(extension.code).simplified();
    EXPECT_TRUE(code.startsWith("(function() {")) << extension.code;
    EXPECT_TRUE(code.endsWith("})();")) << extension.code;
    for (const char* name : {"V8_Extern_NewFrame", "V8_Extern_GetHostId", "V8_Extern_GetRoomId",
                             "V8_Extern_GetUserId"}) {
        // The \1 back-reference forces the same parameter name in the signature, the native
        // declaration and the call; for the getters it matches an empty name, e.g.
        // "V8_Extern_GetHostId = function() { native function V8_Extern_GetHostId(); return
        // V8_Extern_GetHostId(); };".
        const QRegularExpression global(
            QString("%1 = function\\((\\w*)\\) \\{ native function %1\\(\\1\\); "
                    "return %1\\(\\1\\); \\};")
                .arg(name));
        EXPECT_TRUE(global.match(code).hasMatch()) << name;
    }
    // Only the frame function takes a parameter, and it is named param.
    EXPECT_TRUE(code.contains("V8_Extern_NewFrame = function(param)"));

    // A second page uses the same renderer.
    HostWindow second;
    // A null url is enough: the second browser only has to exist for its renderer to be asked
    // again.
    VEKCEF::openTab(second.handle(), 100, 100, nullptr);
    waitForBrowser(second);
    ASSERT_TRUE(CefStandIn::flush());
    // Still one after the second browser, so the registration is not repeated per page.
    EXPECT_EQ(CefStandIn::extensions().size(), 1u);
}

TEST_F(Bridge, IdentifiersAreFixedAndTheUserIsTheHost) {
    const QRegularExpression hex("^[0-9a-f]{32}$");
    for (const char* function :
         {"V8_Extern_GetHostId", "V8_Extern_GetUserId", "V8_Extern_GetRoomId"}) {
        // typeof must be string, not merely something printable as hex.
        EXPECT_EQ(CefStandIn::evaluate(pageId, std::string("typeof ") + function + "()"), "string");
        EXPECT_TRUE(hex.match(QString::fromStdString(call(function))).hasMatch()) << function;
    }
    EXPECT_EQ(call("V8_Extern_GetHostId"), kHostId);
    EXPECT_EQ(call("V8_Extern_GetUserId"), kHostId);
    EXPECT_EQ(call("V8_Extern_GetRoomId"), kRoomId);
    // The functions exist before the page's own script runs.
    EXPECT_EQ(CefStandIn::evaluate(pageId, "early"), std::string("function ") + kHostId);

    // Another page, in another host, gets the same values.
    HostWindow second;
    VEKCEF::openTab(second.handle(), 100, 100, url().c_str());
    const int other = waitForLoads(waitForBrowser(second).id, 1).id;
    EXPECT_EQ(call(other, "V8_Extern_GetUserId"), kHostId);
    EXPECT_EQ(call(other, "V8_Extern_GetRoomId"), kRoomId);

    // Nothing goes to the host for these.
    ASSERT_TRUE(CefStandIn::flush());
    // The getters are answered in the renderer alone; no HostWindowNotify reaches the first host.
    EXPECT_TRUE(host.pageCalls().empty());
}

struct Parameter {
    const char* kind;
    std::string text;
};

// Printing only the kind keeps gtest's output short and readable for long or non-ASCII texts.
void PrintTo(const Parameter& parameter, std::ostream* out) {
    *out << parameter.kind;
}

class NewFrameParameter : public Bridge, public ::testing::WithParamInterface<Parameter> {};

TEST_P(NewFrameParameter, ReachesTheHostAsAPageCall) {
    const std::string parameter = GetParam().text;
    EXPECT_EQ(
        CefStandIn::evaluate(pageId, "typeof V8_Extern_NewFrame(" + scriptString(parameter) + ")"),
        "boolean");
    EXPECT_EQ(call("V8_Extern_NewFrame", scriptString(parameter)), "true");

    // Two: one from the typeof probe, one from call(); the exact count is checked again after
    // flush so a late third call would fail.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.pageCalls().size() >= 2; }, 5000));
    ASSERT_TRUE(CefStandIn::flush());
    ASSERT_EQ(host.pageCalls().size(), 2u);
    for (const HostWindow::Notify& note : host.pageCalls()) {
        EXPECT_EQ(note.message, VEKCEF::HostWindowNotify);
        EXPECT_EQ(note.wParam, "V8_Extern_NewFrame");
        EXPECT_EQ(note.lParam, parameter);
        // The notification is sent to the host synchronously and handled on the Qt GUI thread.
        EXPECT_TRUE(note.onGuiThread);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, NewFrameParameter,
    ::testing::Values(Parameter{"empty", ""}, Parameter{"x", "x"},
                      Parameter{"json", "{\"room\":12,\"open\":true}"},
                      Parameter{"unicode", "Gr\xC3\xBC\xC3\x9F\x65 \xF0\x9F\x98\x80"}),
    [](const ::testing::TestParamInfo<Parameter>& info) { return std::string(info.param.kind); });

struct BadCall {
    const char* what;
    const char* arguments;  // script text
};

void PrintTo(const BadCall& call, std::ostream* out) {
    *out << call.what;
}

class NewFrameWithoutOneString : public Bridge, public ::testing::WithParamInterface<BadCall> {};

// Anything but one string argument makes the native function decline, which the page sees as
// undefined, and no message is sent.
TEST_P(NewFrameWithoutOneString, ReturnsUndefinedAndSendsNothing) {
    EXPECT_EQ(CefStandIn::evaluate(
                  pageId, std::string("typeof V8_Extern_NewFrame(") + GetParam().arguments + ")"),
              "undefined");
    ASSERT_TRUE(CefStandIn::flush());
    // Gives a stray notification time to arrive before checking that none did.
    QTest::qWait(100);
    EXPECT_TRUE(host.pageCalls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, NewFrameWithoutOneString,
    ::testing::Values(BadCall{"number", "5"}, BadCall{"none", ""}, BadCall{"null", "null"},
                      BadCall{"object", "{toString: function() { return 'x'; }}"}),
    [](const ::testing::TestParamInfo<BadCall>& info) { return std::string(info.param.what); });

// A page hands the bridge a string of 256 MiB: the call is refused where the
// page runs, as a call no handler takes, before anything crosses, so the window
// stays free and the process keeps its memory; a call just under the bridge's
// bound is carried whole, and a 64 KiB one reaches the host as before.
TEST_F(Bridge, AHugeArgumentIsRefusedWhereThePageRuns) {
    // kCarried is 131072 characters: a string of exactly that length is carried, while one of
    // kCarried + 1 (131073) is refused, so the bound sits at kCarried.
    constexpr int kCarried = 128 * 1024;
    // Both strings are built in the page first, with a 60 s timeout, so their building is outside
    // the measured interval; the result 268435456 confirms the full length exists.
    ASSERT_EQ(CefStandIn::evaluate(pageId,
                                   "window.huge = 'x'.repeat(256 * 1024 * 1024);"
                                   "window.over = 'y'.repeat(" +
                                       std::to_string(kCarried + 1) +
                                       ");"
                                       "huge.length",
                                   60000),
              std::to_string(256 * 1024 * 1024));
    // Measures only the two refused calls: the longest time the GUI thread was held and the peak
    // growth of resident memory.
    GuiThreadWatch watch;
    watch.start();
    EXPECT_EQ(CefStandIn::evaluate(pageId, "String(V8_Extern_NewFrame(huge))", 60000), "undefined");
    EXPECT_EQ(CefStandIn::evaluate(pageId, "String(V8_Extern_NewFrame(over))", 60000), "undefined");
    ASSERT_TRUE(CefStandIn::flush());
    watch.stop();
    // At most 100 ms held and 64 MiB grown, well below the 256 MiB the huge string would cost if
    // it were copied across.
    EXPECT_LE(watch.longestBlockMs(), 100);
    EXPECT_LE(watch.peakGrowthKb(), 64 * 1024);
    std::printf("GUI thread held %lld ms (wall %lld ms), resident memory +%lld KiB\n",
                static_cast<long long>(watch.longestBlockMs()),
                static_cast<long long>(watch.longestWallMs()),
                static_cast<long long>(watch.peakGrowthKb()));
    EXPECT_TRUE(host.pageCalls().empty());

    const std::string bound = "'z'.repeat(" + std::to_string(kCarried) + ")";
    const std::string host64k = "'w'.repeat(65536)";
    // Both accepted calls arrive in call order, so index 0 is the bound string and index 1 the 64
    // KiB one.
    EXPECT_EQ(call("V8_Extern_NewFrame", bound), "true");
    EXPECT_EQ(call("V8_Extern_NewFrame", host64k), "true");
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.pageCalls().size() >= 2; }, 5000));
    ASSERT_TRUE(CefStandIn::flush());
    ASSERT_EQ(host.pageCalls().size(), 2u);
    EXPECT_EQ(host.pageCalls()[0].lParam, std::string(kCarried, 'z'));
    EXPECT_EQ(host.pageCalls()[1].lParam, std::string(65536, 'w'));
}

TEST_F(Bridge, OtherNamesAndArgumentListsAreNotHandled) {
    // Calls the handler registered with the extension directly, bypassing page script, to reach
    // names and argument counts the page's own functions never produce.
    const CefRefPtr<CefV8Handler> handler = CefStandIn::extensions().at(0).handler;
    CefRefPtr<CefV8Value> retval;
    CefString exception;
    EXPECT_FALSE(handler->Execute("V8_Extern_Close", nullptr, {}, retval, exception));
    // The page's functions hand on one argument; the native one, called with
    // two, leaves them.
    EXPECT_FALSE(handler->Execute("V8_Extern_NewFrame", nullptr,
                                  {CefV8Value::CreateString("a"), CefV8Value::CreateString("b")},
                                  retval, exception));
    // Declining with no return value and no exception text leaves V8 to treat the call as
    // unhandled.
    EXPECT_FALSE(retval);
    EXPECT_TRUE(exception.empty());
    ASSERT_TRUE(CefStandIn::flush());
    EXPECT_TRUE(host.pageCalls().empty());
}

}  // namespace
