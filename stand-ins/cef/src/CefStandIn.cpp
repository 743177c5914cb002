/*
 * Test-facing queries on the runtime singleton, most forwarded to its process part, browser table
 * or bridge. flush waits for the render thread and then the UI thread within one shared time
 * limit, and evaluate runs a script in a browser's view on the GUI thread and waits for its text
 * result.
 */
#include "cefstub/CefStandIn.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSemaphore>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <memory>

#include "Runtime.h"

using cefstub::Runtime;
using cefstub::ThreadHops;

void CefStandIn::setInitializeResult(bool succeed) {
    Runtime::ins().process.setInitializeResult(succeed);
}

CefStandIn::Calls CefStandIn::calls() {
    return Runtime::ins().process.calls();
}

void CefStandIn::resetCalls() {
    Runtime::ins().process.resetCalls();
}

bool CefStandIn::initialized() {
    return Runtime::ins().process.running();
}

HINSTANCE CefStandIn::lastMainArgsInstance() {
    return Runtime::ins().process.lastMainArgsInstance();
}

CefSettings CefStandIn::lastSettings() {
    return Runtime::ins().process.lastSettings();
}

CefRefPtr<CefApp> CefStandIn::executeProcessApp() {
    return Runtime::ins().process.executeProcessApp();
}

CefRefPtr<CefApp> CefStandIn::initializeApp() {
    return Runtime::ins().process.initializeApp();
}

std::vector<CefStandIn::Browser> CefStandIn::browsers() {
    return Runtime::ins().browsers.snapshot();
}

std::vector<CefStandIn::Extension> CefStandIn::extensions() {
    return Runtime::ins().bridge.extensions();
}

bool CefStandIn::flush(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // Before initialization there is nothing to wait for, so it returns true at once.
    if (!initialized()) {
        return true;
    }
    ThreadHops& hops = Runtime::ins().hops;
    if (!hops.runOnRenderAndWait([] {}, timeoutMs)) {
        return false;
    }
    // The UI wait gets what remains: with timeoutMs 1000 and 300 ms spent on the render wait it
    // gets 700, and an overspent limit gives 0, not a negative value.
    const int left = std::max(0, timeoutMs - static_cast<int>(clock.elapsed()));
    return hops.runOnUiAndWait([] {}, left);
}

std::string CefStandIn::evaluate(int browserId, const std::string& script, int timeoutMs) {
    // Result and semaphore are shared with the callback, so a callback arriving after evaluate has
    // timed out still writes to live objects.
    auto result = std::make_shared<std::string>();
    auto done = std::make_shared<QSemaphore>(0);
    // The script's value as text; an exception as "exception: " and its text.
    const QString wrapped =
        QStringLiteral(
            "(function() { try { return String(eval(%1)); } catch (e) {"
            " return 'exception: ' + e; } })()")
            .arg(QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromStdString(script)})
                                       .toJson(QJsonDocument::Compact))
                     .mid(1)
                     .chopped(1));
    // wrapped embeds script as a JSON string literal (the one-element array serialized compactly,
    // brackets cut), so a"b arrives as "a\"b"; the view is then looked up on the GUI thread.
    ThreadHops::runOnGui([&] {
        QWebEngineView* view = Runtime::ins().views.view(browserId);
        if (!view) {
            // An unknown browser releases at once, so evaluate returns the empty result without
            // waiting out the timeout.
            done->release();
            return;
        }
        view->page()->runJavaScript(wrapped, [result, done](const QVariant& value) {
            *result = value.toString().toStdString();
            done->release();
        });
    });
    // A timeout gives the empty string.
    return ThreadHops::waitServingGui(*done, timeoutMs) ? *result : std::string();
}

std::string CefStandIn::bridgeToken() {
    return Runtime::ins().bridge.token().toStdString();
}
