#include "EngineViews.h"

#include <QApplication>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

#include "BrowserPage.h"
#include "EngineLimits.h"
#include "PageText.h"
#include "Runtime.h"

namespace cefstub {

namespace {

// What the engine reports goes to the UI thread, which tells the client.
void toUi(std::function<void(BrowserTable&)> report) {
    Runtime::ins().hops.postUi([report] { report(Runtime::ins().browsers); });
}

}  // namespace

HWND EngineViews::createWindow(int id, const CefWindowInfo& info,
                               const std::vector<QString>& scripts, const QString& answerer) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return nullptr;
    }
    QWidget* parent = nullptr;
    if (info.parent_window) {
        parent = QWidget::find(reinterpret_cast<WId>(info.parent_window));
        if (!parent) {
            return nullptr;
        }
    }
    if (!profile) {
        // Without a storage name the profile keeps nothing on disk, as CEF
        // without a cache path.
        profile = new QWebEngineProfile;
    }
    auto* view = new QWebEngineView(parent);
    view->setObjectName(QStringLiteral("CefBrowserWindow"));
    auto* page = new BrowserPage(id, profile, view);
    const auto inject = [page](const QString& source, QWebEngineScript::ScriptWorldId world) {
        QWebEngineScript script;
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(world);
        script.setRunsOnSubFrames(true);
        script.setSourceCode(source);
        page->scripts().insert(script);
    };
    if (!answerer.isEmpty()) {
        inject(answerer, QWebEngineScript::ApplicationWorld);
    }
    for (const QString& source : scripts) {
        inject(source, QWebEngineScript::MainWorld);
    }
    view->setPage(page);
    if (!parent) {
        view->setWindowTitle(QString::fromStdU16String(info.window_name.ToString16()));
    }
    view->setGeometry(info.x, info.y, info.width, info.height);
    const WId handle = view->winId();
    if (info.style & WS_VISIBLE) {
        view->show();
    }
    View slot;
    slot.widget = view;
    views.insert(id, slot);
    watch(id, view);
    return reinterpret_cast<HWND>(handle);
}

void EngineViews::watch(int id, QWebEngineView* view) {
    QWebEnginePage* page = view->page();
    QObject::connect(page, &QWebEnginePage::titleChanged, view, [this, id](const QString& title) {
        const auto slot = views.find(id);
        std::string text = title.toStdString();
        if (slot != views.end() && slot->showingString &&
            (title.startsWith(QLatin1String("data:")) ||
             (slot->stringUrlTooLong && title == QLatin1String("about:blank")))) {
            // A string without a title is titled by the address it was given,
            // not by the engine's data: address that carries it, nor by the
            // blank address that stands in for one too long for the engine.
            text = slot->stringUrl.left(EngineLimits::maxTitleChars).toStdString();
        }
        toUi([id, text](BrowserTable& table) { table.titleChanged(id, text); });
    });
    QObject::connect(page, &QWebEnginePage::loadStarted, view, [this, id, page] {
        const auto slot = views.find(id);
        if (slot == views.end()) {
            return;  // the window is going
        }
        slot->engineLoading = true;
        // The stopped load has been reported by now if it ever will be.
        slot->stopFinishDue = false;
        slot->showingString = slot->stringDue;
        slot->stringDue = false;
        const int number = slot->loadNumber;
        const std::string url = page->requestedUrl().toString().toStdString();
        toUi([id, number, url](BrowserTable& table) { table.engineStarted(id, number, url); });
    });
    QObject::connect(page, &QWebEnginePage::loadFinished, view, [this, id, page](bool ok) {
        const auto slot = views.find(id);
        if (slot == views.end()) {
            return;
        }
        slot->engineLoading = false;
        if (slot->stopFinishDue) {
            slot->stopFinishDue = false;
            return;  // reported as aborted when it was stopped
        }
        const int number = slot->loadNumber;
        const std::string url = page->url().toString().toStdString();
        // A string is shown without the network, so it cannot fail as CEF
        // reports failures (its size was fitted to the engine beforehand).
        if (ok || slot->showingString) {
            toUi([id, number, url](BrowserTable& table) {
                table.engineFinished(id, number, ERR_NONE, url);
            });
            return;
        }
        // The engine says "not ok" for an HTTP error answer too, which is a
        // page. Only the engine's own error page, which no page can pose as,
        // stands for a failed load; it names the error (or the HTTP status of
        // an answer without a body, a page again). The question goes to a
        // world of its own, where the page's script cannot change the answer.
        page->runJavaScript(
            QStringLiteral("document.URL.lastIndexOf('chrome-error:', 0) === 0"
                           " ? String((document.querySelector('.error-code') || document.body"
                           " || {}).textContent) : null"),
            QWebEngineScript::ApplicationWorld, [id, number, url](const QVariant& errorPage) {
                const int code = errorPage.type() == QVariant::String
                                     ? PageText::errorCodeIn(errorPage.toString())
                                     : ERR_NONE;
                toUi([id, number, code, url](BrowserTable& table) {
                    table.engineFinished(id, number, code, url);
                });
            });
    });
    QObject::connect(view, &QObject::destroyed, [this, id] {
        // Destroyed with its parent window rather than closed by the runtime.
        if (views.remove(id)) {
            toUi([id](BrowserTable& table) { table.windowGone(id); });
        }
    });
}

void EngineViews::load(int id, int loadNumber, const std::function<void(QWebEngineView*)>& load,
                       bool string, const QString& stringUrl, bool stringUrlTooLong) {
    ThreadHops::postGui([this, id, loadNumber, load, string, stringUrl, stringUrlTooLong] {
        const auto it = views.find(id);
        if (it == views.end() || !it->widget) {
            return;
        }
        it->loadNumber = loadNumber;
        it->engineLoading = true;
        it->stringDue = string;
        it->stringUrl = stringUrl;
        it->stringUrlTooLong = stringUrlTooLong;
        load(it->widget);
    });
}

void EngineViews::dropProfile() {
    for (const View& slot : views) {
        if (slot.widget) {
            return;  // a window outlives the runtime; its page keeps the profile
        }
    }
    delete profile;
    profile = nullptr;
}

void EngineViews::stop(int id, int loadNumber) {
    ThreadHops::postGui([this, id, loadNumber] {
        const auto it = views.find(id);
        if (it == views.end() || !it->widget) {
            return;
        }
        it->loadNumber = loadNumber;
        if (it->engineLoading) {
            // The engine ends the stopped load with a failure of its own.
            it->stopFinishDue = true;
            it->engineLoading = false;
            it->widget->stop();
        }
    });
}

void EngineViews::destroyWindow(int id) {
    ThreadHops::runOnGui([this, id] { delete views.take(id).widget.data(); });
}

QWebEngineView* EngineViews::view(int id) const {
    const auto it = views.find(id);
    return it == views.end() ? nullptr : it->widget.data();
}

}  // namespace cefstub
