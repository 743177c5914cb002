#pragma once

#include <QWebEnginePage>

namespace cefstub {

// The engine's page of one browser: it answers the injected bridge's prompts
// with the native handlers' results and keeps navigation to the schemes the
// runtime serves.
class BrowserPage : public QWebEnginePage {
public:
    BrowserPage(int browserId, QWebEngineProfile* profile, QObject* parent);

protected:
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg,
                          const QString& defaultValue, QString* result) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    const int browserId;
};

}  // namespace cefstub
