#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "ResidentMemory.h"
#include "TestHttpServer.h"
#include "cefstub/CefStandIn.h"
#include "include/cef_app.h"
#include "include/cef_client.h"
#include "include/cef_v8.h"

namespace {

TEST(CefString, KeepsUtf16AndConvertsBothWays) {
    const std::string utf8 = "A\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80";  // A ü € 😀
    const CefString text(utf8);
    // Length counts UTF-16 units: A, ü and € take one unit each and the emoji two, so 1 + 1 + 1 +
    // 2 = 5.
    EXPECT_EQ(text.length(), 5u);  // the emoji takes two units
    EXPECT_EQ(text.ToString(), utf8);
    // Round trips through the wide string and through the raw UTF-16 buffer must both give back an
    // equal CefString.
    EXPECT_EQ(CefString(text.ToWString()), text);
    EXPECT_EQ(CefString(text.c_str()), text);
    // A null pointer of either character width gives an empty string.
    EXPECT_TRUE(CefString(static_cast<const char*>(nullptr)).empty());
    EXPECT_TRUE(CefString(static_cast<const wchar_t*>(nullptr)).empty());
}

TEST(CefListValue, GrowsOnSetAndAnswersEmptyForOtherTypes) {
    CefRefPtr<CefListValue> list = CefListValue::Create();
    // Setting index 2 on an empty list grows it to three entries. The two filled-in slots report
    // VTYPE_NULL, and an index past the end, 3 here, reports VTYPE_INVALID.
    EXPECT_TRUE(list->SetString(2, "two"));
    EXPECT_EQ(list->GetSize(), 3u);
    EXPECT_EQ(list->GetType(0), VTYPE_NULL);
    EXPECT_EQ(list->GetType(2), VTYPE_STRING);
    EXPECT_EQ(list->GetType(3), VTYPE_INVALID);
    EXPECT_EQ(list->GetString(2).ToString(), "two");
    // A getter asked for the wrong type answers with that type's empty value rather than failing,
    // and this still holds after slot 0 becomes an int.
    EXPECT_TRUE(list->GetString(0).empty());
    list->SetInt(0, 7);
    EXPECT_EQ(list->GetInt(0), 7);
    EXPECT_TRUE(list->GetString(0).empty());

    // The copy keeps its own entries: changing the original's slot 2 afterwards leaves the copy
    // with "two".
    CefRefPtr<CefListValue> copy = list->Copy();
    list->SetString(2, "changed");
    EXPECT_EQ(copy->GetString(2).ToString(), "two");
}

TEST(CefRefPtr, DeletesAtTheLastRelease) {
    // Sets the flag it was given when it is destroyed, so the test can see exactly when the last
    // reference goes.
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
        // A second reference through the base type keeps the object alive after first is cleared.
        // Only leaving the scope drops the last reference and runs the destructor.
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
    // One object serves as the client and as all three handlers, so every callback lands in the
    // same log.
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }

    void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) override {
        note("title " + title.ToString());
    }
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
        note("created " + std::to_string(browser->GetIdentifier()));
    }
    // Returns keepOpen to the runtime. The closing test shows that true leaves the browser listed,
    // while false lets it close and reach before-close.
    bool DoClose(CefRefPtr<CefBrowser>) override {
        note("do-close");
        return keepOpen;
    }
    void OnBeforeClose(CefRefPtr<CefBrowser>) override { note("before-close"); }
    void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, ErrorCode code,
                     const CefString& text, const CefString&) override {
        note("error " + std::to_string(code) + " " + text.ToString());
    }

    // Returns a copy taken under the lock, because callbacks may append from another thread while
    // the test reads.
    std::vector<std::string> events() {
        std::lock_guard<std::mutex> lock(mutex);
        return log;
    }
    // True once any callback has run on the Qt application thread; the flag is never reset.
    bool sawGuiThread() {
        std::lock_guard<std::mutex> lock(mutex);
        return onGui;
    }

    // Set by the test before a close request to choose what DoClose answers.
    bool keepOpen = false;

private:
    // Appends the event and latches onGui if this call runs on the thread of the QCoreApplication
    // instance. Both happen under one lock, so events() and sawGuiThread() see a consistent pair.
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

// Native functions that show what the page's script handed them and answer
// with each kind of value.
class Probe : public CefV8Handler {
public:
    // Dispatches on the function name from the extension's native declarations. A true return with
    // exception set makes the page call throw an Error. A false return leaves the call unhandled,
    // which the page sees as undefined.
    bool Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                 CefRefPtr<CefV8Value>& retval, CefString& exception) override {
        const std::string function = name.ToString();
        if (function == "Describe") {
            std::string text;
            // Tags each argument by its script type, keeping ints and doubles apart. For example,
            // 5 gives int:5, while 2.5 gives double:2.500000 through std::to_string's six
            // decimals. Anything not matched, such as {}, becomes object. Entries are joined with
            // commas, with none before the first.
            for (const CefRefPtr<CefV8Value>& v : arguments) {
                text += text.empty() ? "" : ",";
                text += v->IsUndefined() ? "undefined"
                        : v->IsNull()    ? "null"
                        : v->IsBool()    ? std::string("bool:") + (v->GetBoolValue() ? "1" : "0")
                        : v->IsInt()     ? "int:" + std::to_string(v->GetIntValue())
                        : v->IsDouble()  ? "double:" + std::to_string(v->GetDoubleValue())
                        : v->IsString()  ? "string:" + v->GetStringValue().ToString()
                                         : "object";
            }
            retval = CefV8Value::CreateString(text);
            return true;
        }
        if (function == "Answer") {
            // Picks the reply's type from the first argument; any kind not listed falls through to
            // a string reply.
            const std::string kind = arguments.at(0)->GetStringValue().ToString();
            retval = kind == "bool"     ? CefV8Value::CreateBool(true)
                     : kind == "int"    ? CefV8Value::CreateInt(-7)
                     : kind == "double" ? CefV8Value::CreateDouble(0.25)
                     : kind == "null"   ? CefV8Value::CreateNull()
                                        : CefV8Value::CreateString("text \xE2\x82\xAC");
            return true;
        }
        if (function == "Fail") {
            // The page sees this as a thrown Error carrying the message, reported by evaluate as
            // "exception: Error: native failure".
            exception = "native failure";
            return true;
        }
        return false;  // Unhandled
    }

    IMPLEMENT_REFCOUNTING(Probe);
};

// The renderer's application: registers the probe's functions.
class ProbeApp : public CefApp, public CefRenderProcessHandler {
public:
    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
    // Registers the page-side wrappers when the engine starts in the renderer. Describe forwards
    // its arguments with apply, so its eight named parameters do not cap the count; the tests pass
    // up to 64. Unhandled declares a native function that Probe refuses.
    void OnWebKitInitialized() override {
        CefRegisterExtension("test/probe",
                             "(function() {\n"
                             "  Describe = function(a, b, c, d, e, f, g, h) {\n"
                             "    native function Describe();\n"
                             "    return Describe.apply(this, arguments);\n"
                             "  };\n"
                             "  Answer = function(kind) { native function Answer(kind); "
                             "return Answer(kind); };\n"
                             "  Fail = function() { native function Fail(); return Fail(); };\n"
                             "  Unhandled = function() { native function Unhandled(); "
                             "return Unhandled(); };\n"
                             "})();",
                             new Probe);
    }

    IMPLEMENT_REFCOUNTING(ProbeApp);
};

class StandInRuntime : public ::testing::Test {
protected:
    // Resets the initialize result in case an earlier test changed it, and asks for the
    // multi-threaded message loop. Under this setting the first browser test expects no client
    // callback on the Qt application thread.
    void SetUp() override {
        CefStandIn::setInitializeResult(true);
        CefSettings settings;
        settings.multi_threaded_message_loop = 1;
        ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, new ProbeApp, nullptr));
        // The host widget is the parent window of every browser a test opens, and is large enough
        // to hold the 200 by 100 child.
        host.resize(400, 300);
        client = new Client;
    }
    // Shuts the runtime down after each test, so the next SetUp initializes a fresh one.
    void TearDown() override { CefShutdown(); }

    // Browser creation is asynchronous. The method takes the browser count first, waits until the
    // list grows past it, then returns the newest entry.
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

    // Gives a fresh snapshot for the id on each call, which the wait loops poll. An id no longer
    // listed gives a default Browser.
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
    // QWidget::find maps the native handle back to its Qt widget, which must be a child of host
    // placed at the origin with the requested size.
    QWidget* window = QWidget::find(reinterpret_cast<WId>(b.window));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), &host);
    EXPECT_EQ(window->geometry(), QRect(0, 0, 200, 100));
    EXPECT_EQ(b.browser->GetHost()->GetWindowHandle(), b.window);

    // The title holds an entity and extra spaces; the expected title shows the entity decoded and
    // the spaces trimmed and collapsed.
    b.browser->GetMainFrame()->LoadString("<html><title> Hello  &amp; bye </title></html>",
                                          "http://stand-in.test/page");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state(b.id).loadsFinished == 1; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state(b.id).title == "Hello & bye"; }, 10000));
    EXPECT_EQ(state(b.id).url, "http://stand-in.test/page");
    // flush must succeed before the client log is read; the last logged event is then the title
    // change.
    ASSERT_TRUE(CefStandIn::flush());
    EXPECT_EQ(client->events().back(), "title Hello & bye");
    // No callback so far arrived on the Qt application thread.
    EXPECT_FALSE(client->sawGuiThread());
}

TEST_F(StandInRuntime, PageScriptCallsNativeFunctionsWithItsOwnTypes) {
    const CefStandIn::Browser b = open("");
    b.browser->GetMainFrame()->LoadString("<html><body>probe</body></html>",
                                          "http://stand-in.test/probe");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state(b.id).loadsFinished == 1; }, 10000));

    struct Case {
        const char* script;
        const char* value;
    };
    // Each script's result comes back as text. 2147483648 is one past the largest 32-bit int, so
    // it arrives as a double, as do Infinity and NaN. A thrown error comes back prefixed with
    // "exception:".
    const Case cases[] = {
        {"Describe(5, 2.5, true, null, 'x\u00e9', {}, undefined)",
         "int:5,double:2.500000,bool:1,null,string:x\xC3\xA9,object,undefined"},
        {"Describe(2147483648, Infinity, NaN)", "double:2147483648.000000,double:inf,double:nan"},
        {"typeof Answer('bool') + ':' + Answer('bool')", "boolean:true"},
        {"typeof Answer('int') + ':' + Answer('int')", "number:-7"},
        {"Answer('double')", "0.25"},
        {"Answer('null') === null", "true"},
        {"Answer('string')", "text \xE2\x82\xAC"},
        {"Fail()", "exception: Error: native failure"},
        {"typeof Unhandled()", "undefined"},
        // Bounded where the page runs: at most 64 arguments, 128 KiB of text.
        {"typeof Describe.apply(null, new Array(64).fill(1))", "string"},
        {"typeof Describe.apply(null, new Array(65).fill(1))", "undefined"},
        {"Describe('a'.repeat(131072)).length", "131079"},
        {"typeof Describe('a'.repeat(131073))", "undefined"},
        {"typeof Describe('a'.repeat(65536), 1, 'b'.repeat(65537))", "undefined"},
        {"typeof Describe('a'.repeat(256 * 1024 * 1024))", "undefined"},
        // The page may replace prompt and JSON; the bridge keeps its own.
        {"window.prompt = function() { return '[\"value\",1]'; }; JSON.parse = null; "
         "Answer('int')",
         "-7"},
    };
    // The size limits cover the whole call. 131072 chars pass and yield "string:" plus the text, 7
    // + 131072 = 131079. Two strings of 65536 and 65537 chars total 131073 and fail just as one
    // string of that length does. Calls over a limit give undefined rather than throwing.
    for (const Case& c : cases) {
        EXPECT_EQ(CefStandIn::evaluate(b.id, c.script), c.value) << c.script;
    }
}

// Page script that hunts for the bridge's token: each attack hooks what the
// bridge might run on a call, walks the caller chains it reaches and keeps
// the source of every function and every text it sees.
struct TokenAttack {
    // Names the case; PrintTo and the suite's name generator both use it.
    const char* kind;
    const char* script;  // ends with the text it found: seen.join()
};

// Lets googletest print a parameter by its kind alone.
void PrintTo(const TokenAttack& attack, std::ostream* out) {
    *out << attack.kind;
}

const char kHunter[] = R"JS(
  var seen = [], show = Function.prototype.toString, call = Reflect.apply;
  function grab(f) {
    for (var depth = 0; f && depth < 16; ++depth) {
      try { seen.push(call(show, f, [])); } catch (e) {}
      try { f = f.caller; } catch (e) { f = null; }
    }
  }
  function hook() { grab(arguments.callee.caller); }
)JS";

// Runs every TokenAttack in a fresh runtime through the StandInRuntime fixture.
class BridgeToken : public StandInRuntime, public ::testing::WithParamInterface<TokenAttack> {};

TEST_P(BridgeToken, PageScriptCannotReadIt) {
    // The token must be non-empty, or the absence check below would prove nothing.
    const std::string token = CefStandIn::bridgeToken();
    ASSERT_FALSE(token.empty());
    const CefStandIn::Browser b = open("");
    b.browser->GetMainFrame()->LoadString("<html><body>hunt</body></html>",
                                          "http://stand-in.test/hunt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state(b.id).loadsFinished == 1; }, 10000));

    // The hunter and the case's script run as one evaluation, and its final expression,
    // seen.join(), is what comes back.
    const std::string found = CefStandIn::evaluate(b.id, kHunter + std::string(GetParam().script));
    // rfind from position 0 matches only at the start, so this checks that the result is not an
    // exception report.
    EXPECT_EQ(found.rfind("exception:", 0), std::string::npos) << found;
    EXPECT_EQ(found.find(token), std::string::npos) << found;
    // The bridge still answers.
    EXPECT_EQ(CefStandIn::evaluate(b.id, "Answer('int')"), "-7");
}

// Most cases remove their hooks before seen.join(), and the test then checks that the bridge still
// answers in the same page. The generator names each instance by kind, so kinds must be unique
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Attacks, BridgeToken,
    ::testing::Values(
        TokenAttack{"toJSONCallerChain",
                    "Object.prototype.toJSON = function() { hook(); return 1; };"
                    "Describe({}, [1], 'x', 2); delete Object.prototype.toJSON; seen.join()"},
        TokenAttack{"arrayIndexSetter",
                    "Object.defineProperty(Array.prototype, '0', {configurable: true,"
                    " set: function(v) { hook(); seen.push(String(v)); }});"
                    "Describe(1, 'two'); delete Array.prototype[0]; seen.join()"},
        TokenAttack{
            "objectPrototypeAccessors",
            "var keys = ['name', 'args', 'kind', 'value', 'length', '1'];"
            "keys.forEach(function(k) { var d = Object.create(null);"
            " d.configurable = true; d.get = function() { hook(); };"
            " d.set = function(v) { hook(); }; Object.defineProperty(Object.prototype, k, d);"
            " });"
            "Describe(1, 'two'); keys.forEach(function(k) {"
            " delete Object.prototype[k]; }); seen.join()"},
        TokenAttack{"argumentConversions",
                    "var o = {valueOf: function() { hook(); return 1; },"
                    " toString: function() { hook(); return 's'; }};"
                    "o[Symbol.toPrimitive] = function() { hook(); return 2; };"
                    "String.prototype.toJSON = Number.prototype.toJSON = function() {"
                    " hook(); return 3; };"
                    "Describe(o, new String('x'), new Number(1), 'y', 4);"
                    "delete String.prototype.toJSON; delete Number.prototype.toJSON; seen.join()"},
        TokenAttack{"globalsReplaced",
                    "var saved = [String, Error, isFinite, JSON.stringify, JSON.parse,"
                    " window.prompt];"
                    "String = function(v) { hook(); return saved[0](v); };"
                    "Error = function(m) { hook(); return new saved[1](m); };"
                    "isFinite = function(v) { hook(); return saved[2](v); };"
                    "JSON.stringify = function(v) { hook(); return saved[3](v); };"
                    "JSON.parse = function(v) { hook(); return saved[4](v); };"
                    "window.prompt = function(m, d) { hook(); seen.push(m, d); return null; };"
                    "Describe(NaN, 1, 'x'); try { Fail(); } catch (e) {}"
                    "String = saved[0]; Error = saved[1]; isFinite = saved[2];"
                    "JSON.stringify = saved[3]; JSON.parse = saved[4]; window.prompt = saved[5];"
                    "seen.join()"},
        TokenAttack{"functionPrototypeReplaced",
                    "var fp = Function.prototype, saved = [fp.apply, fp.call, fp.bind];"
                    "fp.apply = function(t, a) { hook(); seen.push(call(show, this, []));"
                    " return call(this, t, a || []); };"
                    "fp.call = function(t) { hook(); var rest = [];"
                    " for (var i = 1; i < arguments.length; ++i) rest.push(arguments[i]);"
                    " return call(this, t, rest); };"
                    "fp.bind = function() { hook(); return call(saved[2], this, arguments); };"
                    "Describe(1, 'x'); fp.apply = saved[0]; fp.call = saved[1]; fp.bind = saved[2];"
                    "seen.join()"},
        TokenAttack{"regExpAndStringHooks",
                    "var rp = RegExp.prototype, sp = String.prototype;"
                    "var saved = [rp[Symbol.replace], rp.exec, sp.replace];"
                    "rp[Symbol.replace] = function(s, r) { hook(); seen.push(String(this));"
                    " return call(saved[0], this, [s, r]); };"
                    "rp.exec = function(s) { hook(); return call(saved[1], this, [s]); };"
                    "sp.replace = function(a, b) { hook(); return call(saved[2], this, [a, b]); };"
                    "Describe('text \\ud800'); rp[Symbol.replace] = saved[0]; rp.exec = saved[1];"
                    "sp.replace = saved[2]; seen.join()"},
        TokenAttack{
            "stackFrames",
            "Error.prepareStackTrace = function(e, frames) {"
            " frames.forEach(function(f) { grab(f.getFunction()); seen.push(f.getThis()); });"
            " return ''; };"
            "try { Fail(); } catch (e) { e.stack; }"
            "Object.prototype.toJSON = function() { try { null.x; } catch (e) { e.stack; } };"
            "Describe({}); delete Object.prototype.toJSON; Error.prepareStackTrace = undefined;"
            "seen.join()"},
        TokenAttack{"bridgeEventAndDomHooks",
                    "var ep = EventTarget.prototype, el = Element.prototype;"
                    "var saved = [ep.dispatchEvent, el.setAttribute, el.getAttribute,"
                    " Document.prototype.createElement, Object.create];"
                    "var listen = function(e) { hook(); var c = e.relatedTarget;"
                    " seen.push(c.getAttribute('request'), c.getAttribute('answer')); };"
                    "window.addEventListener('cefnativecall', listen, true);"
                    "document.addEventListener('cefnativecall', listen, true);"
                    "ep.dispatchEvent = function(e) { hook(); return call(saved[0], this, [e]); };"
                    "el.setAttribute = function(n, v) { hook(); seen.push(v);"
                    " return call(saved[1], this, [n, v]); };"
                    "el.getAttribute = function(n) { hook(); return call(saved[2], this, [n]); };"
                    "Document.prototype.createElement = function(n) { hook();"
                    " return call(saved[3], this, [n]); };"
                    "Object.create = function(p) { hook(); return saved[4](p); };"
                    "Describe('x', 1); try { Fail(); } catch (e) {}"
                    "ep.dispatchEvent = saved[0]; el.setAttribute = saved[1];"
                    "el.getAttribute = saved[2]; Document.prototype.createElement = saved[3];"
                    "Object.create = saved[4]; window.removeEventListener('cefnativecall', listen,"
                    " true); seen.join()"},
        TokenAttack{
            "everyGlobalFunction",
            "Object.getOwnPropertyNames(window).forEach(function(k) {"
            " try { if (typeof window[k] === 'function') grab(window[k]); } catch (e) {} });"
            "seen.join()"}),
    [](const ::testing::TestParamInfo<TokenAttack>& info) { return std::string(info.param.kind); });

// A page reaches into the blank window of a frame it has just made, before
// the frame's own page comes: the engine keeps that window for the page of
// the same origin, and with it whatever the parent put there.
TEST_F(StandInRuntime, AParentFrameCannotReadTheTokenThroughItsChild) {
    // The child page is served from the same origin as the parent's URL. It calls Answer and
    // writes the result into its parent.
    TestHttpServer server;
    TestHttpServer::Response child;
    child.contentType = "text/html";
    child.body =
        "<html><body><script>parent.childAnswer = String(Answer('int'));</script></body></html>";
    server.route("/child", child);
    const CefStandIn::Browser b = open("");
    b.browser->GetMainFrame()->LoadString("<html><body>parent</body></html>",
                                          server.url("/parent").toStdString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return state(b.id).loadsFinished == 1; }, 10000));

    // Runs in the parent right after the iframe is added, while contentWindow is still the initial
    // blank window, and plants hooks on that window's prompt, JSON.stringify and isFinite. seen is
    // kept as window.stolen because the child's page runs only after this evaluation returns.
    const std::string hunt =
        std::string(kHunter) +
        "window.stolen = seen;"
        "var frame = document.createElement('iframe');"
        "frame.src = '/child'; document.body.appendChild(frame);"
        "var w = frame.contentWindow;"
        "w.prompt = function(m, d) { hook(); seen.push(m, d); return '[\"value\",1]'; };"
        "w.JSON.stringify = function(v) { hook(); seen.push(String(v));"
        " return JSON.stringify(v); };"
        "w.isFinite = function(v) { hook(); return isFinite(v); };"
        "'hooked'";
    ASSERT_EQ(CefStandIn::evaluate(b.id, hunt), "hooked");
    // Waits for the child's script to write childAnswer; String() turns a missing value into the
    // text "undefined".
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return CefStandIn::evaluate(b.id, "String(window.childAnswer)") != "undefined"; },
        10000));
    // -7 shows that the child's bridge call worked with the hooks in place; the stolen log must
    // still lack the token.
    EXPECT_EQ(CefStandIn::evaluate(b.id, "window.childAnswer"), "-7");
    const std::string found = CefStandIn::evaluate(b.id, "window.stolen.join()");
    EXPECT_EQ(found.find(CefStandIn::bridgeToken()), std::string::npos) << found;
}

// Qt's JSON reader never frees a value that a later duplicate key replaces;
// requests to the bridge are read without it. A page can hand the bridge a
// request text of its own making through the bridge's event; each one here
// would leave some 3 MB behind in Qt's reader.
TEST_F(StandInRuntime, RepeatedKeysInRequestsLeaveMemoryBounded) {
    const CefStandIn::Browser b = open("");
    b.browser->GetMainFrame()->LoadString("<html><body>keys</body></html>",
                                          "http://stand-in.test/keys");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state(b.id).loadsFinished == 1; }, 10000));
    // Builds the bridge's request by hand. A cefcall element carries the request text in its
    // request attribute, a cefnativecall MouseEvent with that element as relatedTarget delivers
    // it, and the answer is read from the answer attribute right after dispatch. Each big list
    // holds 16 strings of 65536 chars, about 1 MiB, and args repeats it three times before a small
    // final args.
    const std::string setup =
        "var item = '[\"string\",\"' + 'x'.repeat(65536) + '\"]';"
        "var big = '[' + new Array(16).fill(item).join(',') + ']';"
        "var request = '{\"name\":\"Describe\",\"args\":' + big + ',\"args\":' + big +"
        " ',\"args\":' + big + ',\"args\":[[\"number\",1]]}';"
        "window.ask = function() {"
        "  var call = document.createElement('cefcall');"
        "  call.setAttribute('request', request);"
        "  window.dispatchEvent(new MouseEvent('cefnativecall', {relatedTarget: call}));"
        "  return call.getAttribute('answer');"
        "}; 'ready'";
    ASSERT_EQ(CefStandIn::evaluate(b.id, setup), "ready");
    // The last of the repeated keys is the one read.
    ASSERT_EQ(CefStandIn::evaluate(b.id, "ask()"), "[\"value\",\"int:1\"]");

    // Resident size in KiB before 40 more requests. At some 3 MB each, a leak would add about 120
    // MB, while the bound allows 60 * 1024 KiB of growth. Each round gets 60000 ms to finish.
    const qint64 before = residentKb();
    for (int round = 0; round < 4; ++round) {
        ASSERT_EQ(CefStandIn::evaluate(b.id, "for (var i = 0; i < 10; ++i) ask(); 'done'", 60000),
                  "done");
    }
    EXPECT_LT(residentKb() - before, 60 * 1024);
}

// Request texts a page may hand the bridge's answerer itself: whatever their
// shape, the call is answered, as unhandled or with what could be read.
struct HostileRequest {
    const char* kind;
    const char* request;  // script text
    const char* answer;
};

void PrintTo(const HostileRequest& r, std::ostream* out) {
    *out << r.kind;
}

class BridgeRequest : public StandInRuntime,
                      public ::testing::WithParamInterface<HostileRequest> {};

TEST_P(BridgeRequest, IsAnsweredWhateverItsShape) {
    const CefStandIn::Browser b = open("");
    b.browser->GetMainFrame()->LoadString("<html><body>requests</body></html>",
                                          "http://stand-in.test/requests");
    ASSERT_TRUE(QTest::qWaitFor([&] { return state(b.id).loadsFinished == 1; }, 10000));
    // Puts the case's expression straight into the request attribute and dispatches the bridge's
    // event, so the request reaches the answerer without the page-side wrappers. The answer
    // attribute becomes the result.
    const std::string ask = std::string(
                                "var call = document.createElement('cefcall');"
                                "call.setAttribute('request', ") +
                            GetParam().request +
                            ");"
                            "window.dispatchEvent(new MouseEvent('cefnativecall',"
                            " {relatedTarget: call}));"
                            "call.getAttribute('answer')";
    EXPECT_EQ(CefStandIn::evaluate(b.id, ask), GetParam().answer);
    // A bad request must not stop later calls from being answered.
    EXPECT_EQ(CefStandIn::evaluate(b.id, "Answer('int')"), "-7");
}

// Unreadable or wrongly shaped requests answer ["undefined"]. In a valid call each argument is a
// [tag, value] pair. Pairs without a known tag become undefined, while a known tag with a missing
// or wrong value gets that type's empty value, so ["number",{}] gives int:0. The nested case is
// 100000 brackets deep, since join over 100001 empty slots puts 100000 separators. The NUL case
// keeps the text whole past the NUL and escapes it again.
INSTANTIATE_TEST_SUITE_P(
    Shapes, BridgeRequest,
    ::testing::Values(
        HostileRequest{"notJson", "'{\"name\":'", "[\"undefined\"]"},
        HostileRequest{"deeplyNested", "new Array(100001).join('[') + new Array(100001).join(']')",
                       "[\"undefined\"]"},
        HostileRequest{"notAnObject", "'[\"Describe\",[]]'", "[\"undefined\"]"},
        HostileRequest{"nameNotText", "'{\"name\":5,\"args\":[]}'", "[\"undefined\"]"},
        HostileRequest{"argumentsNotAList", "'{\"name\":\"Describe\",\"args\":{\"a\":1}}'",
                       "[\"undefined\"]"},
        HostileRequest{"argumentsOfEveryWrongShape",
                       "'{\"name\":\"Describe\",\"args\":[1,\"x\",{\"0\":\"string\"},[],"
                       "[\"string\"],[\"number\",{}],[\"boolean\",\"yes\"],[\"string\",[1]]]}'",
                       "[\"value\",\"undefined,undefined,undefined,undefined,string:,int:0,"
                       "bool:0,string:\"]"},
        HostileRequest{"textWithNul",
                       "'{\"name\":\"Describe\",\"args\":[[\"string\",\"a\\\\u0000b\"]]}'",
                       "[\"value\",\"string:a\\u0000b\"]"}),
    [](const ::testing::TestParamInfo<HostileRequest>& info) {
        return std::string(info.param.kind);
    });

TEST_F(StandInRuntime, RefusedConnectionsReportALoadError) {
    // Listening on LocalHost without a port picks a free one. Closing it at once leaves a port
    // nothing serves, so the browser's connection is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    const CefStandIn::Browser b = open("http://127.0.0.1:" + std::to_string(port) + "/");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state(b.id).loadErrors.empty(); }, 10000));
    // The client gets the code as -102 with its name as the text, and a failed load is not counted
    // as finished.
    EXPECT_EQ(state(b.id).loadErrors[0].code, ERR_CONNECTION_REFUSED);
    ASSERT_TRUE(CefStandIn::flush());
    const std::vector<std::string> events = client->events();
    EXPECT_NE(std::find(events.begin(), events.end(), "error -102 ERR_CONNECTION_REFUSED"),
              events.end());
    EXPECT_EQ(state(b.id).loadsFinished, 0);
}

TEST_F(StandInRuntime, ClosingAsksDoCloseAndDestroyingTheParentCloses) {
    const CefStandIn::Browser first = open("");
    // The QPointer turns null when the widget is deleted, which shows the window went away with
    // the browser.
    QPointer<QWidget> window = QWidget::find(reinterpret_cast<WId>(first.window));

    // With keepOpen true, the close request stops after do-close and the browser stays listed.
    client->keepOpen = true;
    first.browser->GetHost()->CloseBrowser(false);
    ASSERT_TRUE(CefStandIn::flush());
    EXPECT_EQ(client->events().back(), "do-close");
    EXPECT_EQ(CefStandIn::browsers().size(), 1u);

    // With keepOpen false, the same request goes through: the browser leaves the list and
    // before-close is logged last.
    client->keepOpen = false;
    first.browser->GetHost()->CloseBrowser(false);
    ASSERT_TRUE(QTest::qWaitFor([] { return CefStandIn::browsers().empty(); }));
    EXPECT_EQ(client->events().back(), "before-close");
    EXPECT_TRUE(window.isNull());

    const CefStandIn::Browser second = open("");
    // Deleting the child window itself closes its browser, and before-close is reported as for a
    // normal close.
    delete QWidget::find(reinterpret_cast<WId>(second.window));
    ASSERT_TRUE(QTest::qWaitFor([] { return CefStandIn::browsers().empty(); }));
    EXPECT_EQ(client->events().back(), "before-close");
}

// Runs without the fixture, so the runtime is not initialized. CefExecuteProcess returns -1, the
// browser-process answer, and both browser creation and extension registration are refused.
TEST(StandInProcess, BrowserProcessRunsNoSubProcessAndNeedsTheRuntimeForBrowsers) {
    EXPECT_EQ(CefExecuteProcess(CefMainArgs(), nullptr, nullptr), -1);
    EXPECT_FALSE(
        CefBrowserHost::CreateBrowser(CefWindowInfo(), nullptr, "", CefBrowserSettings(), nullptr));
    EXPECT_FALSE(CefRegisterExtension("x", "native function x();", nullptr));

    // A forced false result makes CefInitialize fail and leaves the runtime uninitialized. The
    // result is set back to true so it does not carry into later tests.
    CefStandIn::setInitializeResult(false);
    EXPECT_FALSE(CefInitialize(CefMainArgs(), CefSettings(), nullptr, nullptr));
    EXPECT_FALSE(CefStandIn::initialized());
    CefStandIn::setInitializeResult(true);
}

}  // namespace
