/*
 * A JavaScript prompt whose message equals the bridge token is answered by the bridge's native
 * call, given the browser id and the prompt's default value; any other prompt falls back to the
 * engine's own handling. Navigation goes ahead only for schemes that BrowserTable::servesScheme
 * accepts.
 */
#include "BrowserPage.h"

#include "Runtime.h"

namespace cefstub {

BrowserPage::BrowserPage(int browserId, QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent), browserId(browserId) {}

bool BrowserPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                                   const QString& defaultValue, QString* result) {
    if (msg != Runtime::ins().bridge.token()) {
        return QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
    }
    *result = Runtime::ins().bridge.callNative(browserId, defaultValue);
    return true;
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    (void)type;
    (void)isMainFrame;
    // Anything else would be handed to the desktop's own handlers.
    return BrowserTable::servesScheme(url.scheme());
}

}  // namespace cefstub
