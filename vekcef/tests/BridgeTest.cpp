#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTest>

#include <string>

#include "BrowserFixture.h"
#include "HostWindow.h"
#include "VekCef.h"
#include "cefstub/CefStandIn.h"
#include "include/cef_v8.h"

namespace {

const char kHostId[] = "8c9e3b5f0a5f84a1c1c7e2d6d8a28999";
const char kRoomId[] = "e8a3b0c5d7f1426e9b0c8d3a1f6e24b7";

class Bridge : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        VEKCEF::openTab(host.handle(), 300, 200, nullptr);
        pageId = waitForBrowser(host).id;
        // The renderer has started (and registered its extension) once its
        // thread has run what it was given.
        ASSERT_TRUE(CefStandIn::flush());
    }

    CefStandIn::PageCall call(const std::string& name, const CefV8ValueList& arguments = {}) {
        return CefStandIn::callFunction(pageId, name, arguments);
    }

    static std::string text(const CefStandIn::PageCall& c) {
        return c.result && c.result->IsString() ? c.result->GetStringValue().ToString() : "";
    }

    HostWindow host;
    int pageId = 0;
};

TEST_F(Bridge, TheRendererRegistersTheExtensionOnce) {
    const std::vector<CefStandIn::Extension> extensions = CefStandIn::extensions();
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
        const QRegularExpression global(
            QString("%1 = function\\((\\w*)\\) \\{ native function %1\\(\\1\\); "
                    "return %1\\(\\1\\); \\};")
                .arg(name));
        EXPECT_TRUE(global.match(code).hasMatch()) << name;
    }
    EXPECT_TRUE(code.contains("V8_Extern_NewFrame = function(param)"));

    // A second page uses the same renderer.
    HostWindow second;
    VEKCEF::openTab(second.handle(), 100, 100, nullptr);
    waitForBrowser(second);
    ASSERT_TRUE(CefStandIn::flush());
    EXPECT_EQ(CefStandIn::extensions().size(), 1u);
}

TEST_F(Bridge, IdentifiersAreFixedAndTheUserIsTheHost) {
    const CefStandIn::PageCall hostId = call("V8_Extern_GetHostId");
    const CefStandIn::PageCall userId = call("V8_Extern_GetUserId");
    const CefStandIn::PageCall roomId = call("V8_Extern_GetRoomId");
    for (const CefStandIn::PageCall* c : {&hostId, &userId, &roomId}) {
        EXPECT_TRUE(c->found);
        EXPECT_TRUE(c->handled);
        EXPECT_TRUE(c->exception.empty());
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$")
                        .match(QString::fromStdString(text(*c)))
                        .hasMatch());
    }
    EXPECT_EQ(text(hostId), kHostId);
    EXPECT_EQ(text(userId), text(hostId));
    EXPECT_EQ(text(roomId), kRoomId);

    // Another page gets the same values.
    HostWindow second;
    VEKCEF::openTab(second.handle(), 100, 100, nullptr);
    const int other = waitForBrowser(second).id;
    EXPECT_EQ(text(CefStandIn::callFunction(other, "V8_Extern_GetUserId", {})), kHostId);
    EXPECT_EQ(text(CefStandIn::callFunction(other, "V8_Extern_GetRoomId", {})), kRoomId);

    // Nothing goes to the host for these.
    ASSERT_TRUE(CefStandIn::flush());
    EXPECT_TRUE(host.pageCalls().empty());
}

struct Parameter {
    const char* kind;
    std::string text;
};

void PrintTo(const Parameter& parameter, std::ostream* out) {
    *out << parameter.kind;
}

class NewFrameParameter : public Bridge, public ::testing::WithParamInterface<Parameter> {};

TEST_P(NewFrameParameter, ReachesTheHostAsAPageCall) {
    const std::string parameter = GetParam().text;
    const CefStandIn::PageCall c =
        call("V8_Extern_NewFrame", {CefV8Value::CreateString(parameter)});
    EXPECT_TRUE(c.handled);
    ASSERT_TRUE(c.result);
    ASSERT_TRUE(c.result->IsBool());
    EXPECT_TRUE(c.result->GetBoolValue());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.pageCalls().empty(); }, 5000));
    ASSERT_TRUE(CefStandIn::flush());
    ASSERT_EQ(host.pageCalls().size(), 1u);
    const HostWindow::Notify note = host.pageCalls()[0];
    EXPECT_EQ(note.message, VEKCEF::HostWindowNotify);
    EXPECT_EQ(note.wParam, "V8_Extern_NewFrame");
    EXPECT_EQ(note.lParam, parameter);
    EXPECT_TRUE(note.onGuiThread);
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, NewFrameParameter,
    ::testing::Values(Parameter{"empty", ""}, Parameter{"json", "{\"room\":12,\"open\":true}"},
                      Parameter{"unicode", "Gr\xC3\xBC\xC3\x9F\x65 \xF0\x9F\x98\x80"}),
    [](const ::testing::TestParamInfo<Parameter>& info) { return std::string(info.param.kind); });

struct BadCall {
    const char* what;
    CefV8ValueList arguments;
};

void PrintTo(const BadCall& call, std::ostream* out) {
    *out << call.what;
}

class NewFrameWithoutOneString : public Bridge, public ::testing::WithParamInterface<BadCall> {};

TEST_P(NewFrameWithoutOneString, IsUnhandledAndSendsNothing) {
    const CefStandIn::PageCall c = call("V8_Extern_NewFrame", GetParam().arguments);
    EXPECT_TRUE(c.found);
    EXPECT_FALSE(c.handled);
    ASSERT_TRUE(c.result);
    EXPECT_TRUE(c.result->IsUndefined());
    ASSERT_TRUE(CefStandIn::flush());
    EXPECT_TRUE(host.pageCalls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, NewFrameWithoutOneString,
    ::testing::Values(BadCall{"number", {CefV8Value::CreateInt(5)}}, BadCall{"none", {}},
                      BadCall{"null", {CefV8Value::CreateNull()}},
                      BadCall{"two strings",
                              {CefV8Value::CreateString("a"), CefV8Value::CreateString("b")}}),
    [](const ::testing::TestParamInfo<BadCall>& info) {
        std::string name = info.param.what;
        for (char& ch : name) {
            if (ch == ' ') {
                ch = '_';
            }
        }
        return name;
    });

TEST_F(Bridge, OtherNamesAreNotHandled) {
    const CefRefPtr<CefV8Handler> handler = CefStandIn::extensions().at(0).handler;
    CefRefPtr<CefV8Value> retval;
    CefString exception;
    EXPECT_FALSE(handler->Execute("V8_Extern_Close", nullptr, {}, retval, exception));
    EXPECT_FALSE(retval);
    EXPECT_TRUE(exception.empty());
}

}  // namespace
