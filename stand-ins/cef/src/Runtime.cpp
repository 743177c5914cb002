#include "Runtime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

#include <unistd.h>

#include "BrowserImpl.h"
#include "BrowserPage.h"
#include "EngineLimits.h"
#include "NativeBridge.h"
#include "PageText.h"
#include "TaskThread.h"
#include "V8ContextImpl.h"
#include "V8ValueImpl.h"

namespace cefstub {

namespace {

thread_local bool onUiThread = false;
thread_local bool onRenderThread = false;

// The value of the "--type=" switch of this process's command line.
std::string processType() {
    QFile file(QStringLiteral("/proc/self/cmdline"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QList<QByteArray> arguments = file.readAll().split('\0');
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--") {
            break;
        }
        if (arguments[i].startsWith("--type=")) {
            return arguments[i].mid(7).toStdString();
        }
    }
    return {};
}

bool isKnownSubProcess(const std::string& type) {
    static const char* const kinds[] = {"gpu-process", "utility",      "zygote",          "plugin",
                                        "ppapi",       "ppapi-broker", "crashpad-handler"};
    for (const char* kind : kinds) {
        if (type == kind) {
            return true;
        }
    }
    return false;
}

}  // namespace

Runtime& Runtime::ins() {
    static Runtime* runtime = new Runtime;
    return *runtime;
}

Runtime::Runtime()
    : token(QStringLiteral("cef-native-") + QUuid::createUuid().toString(QUuid::Id128)) {}

// ---- process start and stop ----------------------------------------------

void Runtime::enableHighDpi() {
    std::lock_guard<std::mutex> lock(mutex);
    ++counts.enableHighDpi;
}

int Runtime::executeProcess(const CefMainArgs& args, CefRefPtr<CefApp> app) {
    const std::string type = processType();
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++counts.executeProcess;
        lastInstance = args.instance;
        if (type.empty()) {
            // The browser process: this application object serves the
            // renderer of its pages, as it would in a renderer sub-process.
            executeApp = app;
            return -1;
        }
    }
    if (type == "renderer") {
        // The renderer's main thread is this one; it starts the engine, which
        // lets the application register its extensions, and ends.
        onRenderThread = true;
        if (app) {
            if (CefRefPtr<CefRenderProcessHandler> handler = app->GetRenderProcessHandler()) {
                handler->OnWebKitInitialized();
            }
        }
        onRenderThread = false;
        return 0;
    }
    return isKnownSubProcess(type) ? 0 : 1;
}

bool Runtime::initialize(const CefMainArgs& args, const CefSettings& given, CefRefPtr<CefApp> app) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++counts.initialize;
        lastInstance = args.instance;
        settings = given;
        if (!initializeSucceeds || running) {
            return false;
        }
        if (!given.multi_threaded_message_loop) {
            // There is no CefRunMessageLoop here to drive a UI thread of the caller's.
            qWarning("CefInitialize: only the multi-threaded message loop is offered");
            return false;
        }
        prepareEngine();
        running = true;
        initThread = std::this_thread::get_id();
        initApp = app;
        uiThread.reset(new TaskThread("CefUI", [] { onUiThread = true; }));
        renderThread.reset(new TaskThread("CefRenderer", [] { onRenderThread = true; }));
    }
    postUi([app] {
        if (app) {
            if (CefRefPtr<CefBrowserProcessHandler> handler = app->GetBrowserProcessHandler()) {
                handler->OnContextInitialized();
            }
        }
    });
    return true;
}

void Runtime::shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++counts.shutdown;
        if (!running) {
            return;
        }
        if (std::this_thread::get_id() != initThread) {
            qWarning("CefShutdown: called on a thread other than CefInitialize's; ignored");
            return;
        }
    }
    // Browsers still open are closed the way CEF does at shutdown: window gone,
    // then OnBeforeClose.
    runOnUiAndWait(
        [this] {
            std::vector<State> remaining;
            {
                std::lock_guard<std::mutex> lock(mutex);
                for (const auto& entry : open) {
                    remaining.push_back(entry.second);
                }
            }
            for (const State& b : remaining) {
                destroyBrowser(b, true);
            }
        },
        -1);
    std::vector<CefStandIn::Extension> extensionsGone;
    runOnRenderAndWait(
        [this, &extensionsGone] {
            std::lock_guard<std::mutex> lock(mutex);
            extensionsGone.swap(registered);
        },
        -1);
    extensionsGone.clear();

    // The engine's profile goes after the pages that use it.
    runOnGui([this] { dropProfile(); });

    std::unique_ptr<TaskThread> ui;
    std::unique_ptr<TaskThread> render;
    CefRefPtr<CefApp> apps[2];
    {
        std::lock_guard<std::mutex> lock(mutex);
        running = false;
        rendererStarted = false;
        ui.swap(uiThread);
        render.swap(renderThread);
        apps[0].swap(executeApp);
        apps[1].swap(initApp);
    }
    ui.reset();
    render.reset();
}

void Runtime::prepareEngine() {
    // The engine reads these when its first page is made. Its sandbox does
    // not run for root; without a display there is no OpenGL for its views.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    if (qgetenv("QT_QPA_PLATFORM").startsWith("offscreen") &&
        !qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) {
        qputenv("QT_QUICK_BACKEND", "software");
    }
    // CEF starts before the program makes its application, as the engine's
    // views want to share OpenGL contexts.
    if (!QCoreApplication::instance()) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
}

void Runtime::quitMessageLoop() {
    std::lock_guard<std::mutex> lock(mutex);
    ++counts.quitMessageLoop;
    if (!running || std::this_thread::get_id() != initThread) {
        qWarning("CefQuitMessageLoop: no message loop of the runtime runs on this thread");
    }
}

// ---- thread hops -----------------------------------------------------------

bool Runtime::postUi(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!running || !uiThread) {
        return false;
    }
    uiThread->post(std::move(task));
    return true;
}

bool Runtime::postRender(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!running || !renderThread) {
        return false;
    }
    renderThread->post(std::move(task));
    return true;
}

bool Runtime::waitServingGui(QSemaphore& done, int timeoutMs) {
    QCoreApplication* app = QCoreApplication::instance();
    const bool onGui = app && QThread::currentThread() == app->thread();
    QElapsedTimer clock;
    clock.start();
    // The GUI thread keeps serving events: the UI thread may be waiting for
    // it (window creation, SendMessageW to a host window).
    while (!done.tryAcquire(1, onGui ? 2 : 20)) {
        if (onGui) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        if (timeoutMs >= 0 && clock.elapsed() > timeoutMs) {
            return false;
        }
    }
    return true;
}

bool Runtime::runOnUiAndWait(std::function<void()> task, int timeoutMs) {
    if (onUiThread) {
        task();
        return true;
    }
    auto done = std::make_shared<QSemaphore>(0);
    if (!postUi([task, done] {
            task();
            done->release();
        })) {
        return false;
    }
    return waitServingGui(*done, timeoutMs);
}

bool Runtime::runOnRenderAndWait(std::function<void()> task, int timeoutMs) {
    if (onRenderThread) {
        task();
        return true;
    }
    auto done = std::make_shared<QSemaphore>(0);
    if (!postRender([task, done] {
            task();
            done->release();
        })) {
        return false;
    }
    return waitServingGui(*done, timeoutMs);
}

bool Runtime::runOnGui(const std::function<void()>& task) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        return false;
    }
    if (QThread::currentThread() == app->thread()) {
        task();
    } else {
        QMetaObject::invokeMethod(app, task, Qt::BlockingQueuedConnection);
    }
    return true;
}

void Runtime::postGui(std::function<void()> task) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
    }
}

// ---- browsers --------------------------------------------------------------

Runtime::State Runtime::find(int id) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = open.find(id);
    return it == open.end() ? nullptr : it->second;
}

bool Runtime::servesScheme(const QString& scheme) {
    static const char* const served[] = {"http", "https", "file", "about", "data", "blob"};
    for (const char* name : served) {
        if (scheme.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool Runtime::createBrowser(const CefWindowInfo& info, CefRefPtr<CefClient> client,
                            const std::string& url) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++counts.createBrowser;
    }
    return postUi([this, info, client, url] { createOnUi(info, client, url); });
}

HWND Runtime::createWindow(int id, const CefWindowInfo& info, const std::vector<QString>& scripts) {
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
    for (const QString& source : scripts) {
        QWebEngineScript script;
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(true);
        script.setSourceCode(source);
        page->scripts().insert(script);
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

void Runtime::watch(int id, QWebEngineView* view) {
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
        postUi([this, id, text] { titleChanged(id, text); });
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
        postUi([this, id, number, url] { engineStarted(id, number, url); });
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
            postUi([this, id, number, url] { engineFinished(id, number, ERR_NONE, url); });
            return;
        }
        // The engine says "not ok" for an HTTP error answer too, which is a
        // page. Only the engine's own error page, which no page can pose as,
        // stands for a failed load; it names the error (or the HTTP status of
        // an answer without a body, a page again). The question goes to a
        // world of its own, where the page's script cannot change the answer.
        page->runJavaScript(
            QStringLiteral("document.URL.lastIndexOf('chrome-error:', 0) === 0"
                           " ? String((document.querySelector('.error-code') || {}).textContent)"
                           " : null"),
            QWebEngineScript::ApplicationWorld, [this, id, number, url](const QVariant& errorPage) {
                const int code = errorPage.type() == QVariant::String
                                     ? PageText::errorCodeIn(errorPage.toString())
                                     : ERR_NONE;
                postUi([this, id, number, code, url] { engineFinished(id, number, code, url); });
            });
    });
    QObject::connect(view, &QObject::destroyed, [this, id] {
        // Destroyed with its parent window rather than closed by the runtime.
        if (views.remove(id)) {
            postUi([this, id] {
                if (State b = find(id)) {
                    destroyBrowser(b, false);
                }
            });
        }
    });
}

void Runtime::engineLoad(int id, int loadNumber, const std::function<void(QWebEngineView*)>& load,
                         bool string, const QString& stringUrl, bool stringUrlTooLong) {
    postGui([this, id, loadNumber, load, string, stringUrl, stringUrlTooLong] {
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

void Runtime::dropProfile() {
    for (const View& slot : views) {
        if (slot.widget) {
            return;  // a window outlives the runtime; its page keeps the profile
        }
    }
    delete profile;
    profile = nullptr;
}

void Runtime::createOnUi(const CefWindowInfo& info, CefRefPtr<CefClient> client,
                         const std::string& url) {
    const int id = nextBrowserId++;
    // The renderer registers its extensions before the first page exists, so
    // that every page gets them.
    startRenderer();
    runOnRenderAndWait([] {}, 10000);
    std::vector<QString> scripts;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const CefStandIn::Extension& extension : registered) {
            scripts.push_back(NativeBridge::scriptFor(extension.code, token));
        }
    }
    HWND window = nullptr;
    runOnGui([&] { window = createWindow(id, info, scripts); });
    if (!window) {
        qWarning("CefBrowserHost::CreateBrowser: the browser window could not be created");
        return;
    }
    auto b = std::make_shared<BrowserState>();
    b->id = id;
    b->browser = new BrowserImpl(id, false, window);
    b->client = client;
    b->info.id = id;
    b->info.window = window;
    b->info.parent = info.parent_window;
    b->info.url = url;
    {
        std::lock_guard<std::mutex> lock(mutex);
        open[id] = b;
    }
    if (client) {
        if (CefRefPtr<CefLifeSpanHandler> handler = client->GetLifeSpanHandler()) {
            handler->OnAfterCreated(b->browser);
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        b->info.created = true;
    }
    startLoad(b, url);
}

void Runtime::startRenderer() {
    CefRefPtr<CefApp> app;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (rendererStarted) {
            return;
        }
        rendererStarted = true;
        app = executeApp ? executeApp : initApp;
    }
    postRender([app] {
        if (app) {
            if (CefRefPtr<CefRenderProcessHandler> handler = app->GetRenderProcessHandler()) {
                handler->OnWebKitInitialized();
            }
        }
    });
}

void Runtime::startLoad(const State& b, const std::string& url) {
    abortLoad(b, true);
    {
        std::lock_guard<std::mutex> lock(mutex);
        b->info.url = url;
    }
    if (url.empty()) {
        return;
    }
    const QUrl target(QString::fromStdString(url));
    // The engine would take an address too long for it in silence, and never
    // end the load.
    if (!target.isValid() || target.scheme().isEmpty() || EngineLimits::tooLong(target)) {
        reportLoadError(b, ERR_INVALID_URL, url);
        return;
    }
    if (!servesScheme(target.scheme())) {
        reportLoadError(b, ERR_UNKNOWN_URL_SCHEME, url);
        return;
    }
    const int number = ++b->loadNumber;
    b->pending = true;
    b->pendingUrl = url;
    b->pendingString = false;
    b->pendingByPage = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        b->info.loading = true;
    }
    engineLoad(b->id, number, [target](QWebEngineView* view) { view->load(target); });
}

void Runtime::showString(const State& b, const std::string& html, const std::string& url) {
    abortLoad(b, true);
    const int number = ++b->loadNumber;
    b->pending = true;
    b->pendingUrl = url;
    b->pendingString = true;
    b->pendingByPage = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        b->info.url = url;
        b->info.loading = true;
    }
    // CEF shows a string of any size under any address; the engine takes only
    // what fits its data: address, and no address too long to load.
    const QString given = QString::fromStdString(html);
    const QString source = EngineLimits::fitting(given);
    if (source.size() != given.size()) {
        qWarning("CefFrame::LoadString: the string is too long for the engine; shown cut");
    }
    const QString address = QString::fromStdString(url);
    const bool tooLong = EngineLimits::tooLong(QUrl(address));
    const QUrl base = tooLong ? QUrl() : QUrl(address);
    engineLoad(
        b->id, number, [source, base](QWebEngineView* view) { view->setHtml(source, base); }, true,
        address, tooLong);
}

void Runtime::engineStarted(int id, int loadNumber, const std::string& url) {
    const State b = find(id);
    if (!b || b->pending || b->loadNumber != loadNumber) {
        return;
    }
    // The page navigates by itself (a link, a script); where to, the engine
    // tells when the load ends.
    b->pending = true;
    b->pendingUrl = url;
    b->pendingString = false;
    b->pendingByPage = true;
    std::lock_guard<std::mutex> lock(mutex);
    b->info.url = url;
    b->info.loading = true;
}

void Runtime::engineFinished(int id, int loadNumber, int errorCode, const std::string& url) {
    const State b = find(id);
    if (!b || !b->pending || b->loadNumber != loadNumber) {
        return;  // aborted, and reported then
    }
    b->pending = false;
    if (errorCode != ERR_NONE) {
        // The address as the caller gave it, unless the page chose it.
        reportLoadError(b, errorCode, b->pendingByPage && !url.empty() ? url : b->pendingUrl);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // A string is shown under the address it was given; a load ends where
    // redirects took it.
    b->info.url = b->pendingString || url.empty() ? b->pendingUrl : url;
    b->info.loading = false;
    ++b->info.loadsFinished;
}

void Runtime::titleChanged(int id, const std::string& title) {
    const State b = find(id);
    if (!b) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        b->info.title = title;
    }
    if (b->client) {
        if (CefRefPtr<CefDisplayHandler> handler = b->client->GetDisplayHandler()) {
            handler->OnTitleChange(b->browser, title);
        }
    }
    std::lock_guard<std::mutex> lock(mutex);
    ++b->info.titleChanges;
}

void Runtime::abortLoad(const State& b, bool report) {
    if (!b->pending) {
        return;
    }
    b->pending = false;
    const int number = ++b->loadNumber;
    const int id = b->id;
    postGui([this, id, number] {
        const auto it = views.find(id);
        if (it == views.end() || !it->widget) {
            return;
        }
        it->loadNumber = number;
        if (it->engineLoading) {
            // The engine ends the stopped load with a failure of its own.
            it->stopFinishDue = true;
            it->engineLoading = false;
            it->widget->stop();
        }
    });
    if (report) {
        reportLoadError(b, ERR_ABORTED, b->pendingUrl);
    }
}

void Runtime::reportLoadError(const State& b, int code, const std::string& url) {
    const std::string text = PageText::errorTextOf(code);
    {
        std::lock_guard<std::mutex> lock(mutex);
        b->info.loading = false;
    }
    if (b->client) {
        if (CefRefPtr<CefLoadHandler> handler = b->client->GetLoadHandler()) {
            handler->OnLoadError(b->browser, b->browser->GetMainFrame(),
                                 static_cast<cef_errorcode_t>(code), text, url);
        }
    }
    std::lock_guard<std::mutex> lock(mutex);
    b->info.loadErrors.push_back(CefStandIn::LoadError{code, text, url});
}

void Runtime::destroyBrowser(const State& b, bool destroyWindow) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!open.count(b->id)) {
            return;
        }
    }
    abortLoad(b, false);
    if (destroyWindow) {
        const int id = b->id;
        runOnGui([this, id] { delete views.take(id).widget.data(); });
    }
    if (b->client) {
        if (CefRefPtr<CefLifeSpanHandler> handler = b->client->GetLifeSpanHandler()) {
            handler->OnBeforeClose(b->browser);
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        open.erase(b->id);
    }
    // The runtime's references go now, on the UI thread.
    b->client = nullptr;
    b->browser = nullptr;
}

void Runtime::loadUrl(int id, const std::string& url) {
    postUi([this, id, url] {
        if (State b = find(id)) {
            startLoad(b, url);
        }
    });
}

void Runtime::loadString(int id, const std::string& html, const std::string& url) {
    postUi([this, id, html, url] {
        if (State b = find(id)) {
            showString(b, html, url);
        }
    });
}

void Runtime::stopLoad(int id) {
    postUi([this, id] {
        if (State b = find(id)) {
            abortLoad(b, true);
        }
    });
}

void Runtime::closeBrowser(int id, bool force) {
    postUi([this, id, force] {
        const State b = find(id);
        if (!b) {
            return;
        }
        if (!force && b->client) {
            CefRefPtr<CefLifeSpanHandler> handler = b->client->GetLifeSpanHandler();
            if (handler && handler->DoClose(b->browser)) {
                return;  // the client closes the window itself
            }
        }
        destroyBrowser(b, true);
    });
}

bool Runtime::isLoading(int id) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = open.find(id);
    return it != open.end() && it->second->info.loading;
}

std::string Runtime::url(int id) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = open.find(id);
    return it == open.end() ? std::string() : it->second->info.url;
}

CefRefPtr<CefBrowser> Runtime::browser(int id) {
    const State b = find(id);
    return b ? b->browser : nullptr;
}

CefRefPtr<CefClient> Runtime::client(int id) {
    const State b = find(id);
    return b ? b->client : nullptr;
}

bool Runtime::sendToBrowserProcess(int id, CefRefPtr<CefProcessMessage> message) {
    // The message crosses a process boundary: the browser process gets a copy.
    CefRefPtr<CefProcessMessage> copy = message->Copy();
    return postUi([this, id, copy] {
        const State b = find(id);
        if (b && b->client) {
            b->client->OnProcessMessageReceived(b->browser, PID_RENDERER, copy);
        }
    });
}

// ---- renderer --------------------------------------------------------------

bool Runtime::registerExtension(const std::string& name, const std::string& code,
                                CefRefPtr<CefV8Handler> handler) {
    if (!onRenderThread) {
        qWarning("CefRegisterExtension: only on the render thread");
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    for (const CefStandIn::Extension& extension : registered) {
        if (extension.name == name) {
            return false;
        }
    }
    registered.push_back(CefStandIn::Extension{name, code, NativeBridge::nativesOf(code), handler});
    return true;
}

QString Runtime::callNative(int id, const QString& request) {
    const NativeBridge::Call call = NativeBridge::decode(request);
    auto answer = std::make_shared<QString>(NativeBridge::encode(false, nullptr, CefString()));
    if (!call.valid) {
        return *answer;
    }
    auto done = std::make_shared<QSemaphore>(0);
    const bool posted = postRender([this, id, call, answer, done] {
        CefRefPtr<CefV8Handler> handler;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (open.count(id)) {
                for (const CefStandIn::Extension& extension : registered) {
                    for (const std::string& native : extension.natives) {
                        if (native == call.name) {
                            handler = extension.handler;
                        }
                    }
                }
            }
        }
        if (handler) {
            V8ContextImpl::Scope page(new V8ContextImpl(new BrowserImpl(id, true, nullptr)));
            CefRefPtr<CefV8Value> retval;
            CefString exception;
            const bool handled = handler->Execute(call.name, V8ValueImpl::globalObject(),
                                                  call.arguments, retval, exception);
            *answer = NativeBridge::encode(handled, retval, exception);
        }
        done->release();
    });
    // The page waits for its answer, and the engine's page with it: this runs
    // inside the engine's prompt, where its events must not be served. The
    // render thread never waits for this one.
    if (!posted || !done->tryAcquire(1, 10000)) {
        return NativeBridge::encode(false, nullptr, CefString());
    }
    return *answer;
}

// ---- inspection --------------------------------------------------------------

void Runtime::setInitializeResult(bool succeed) {
    std::lock_guard<std::mutex> lock(mutex);
    initializeSucceeds = succeed;
}

CefStandIn::Calls Runtime::calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return counts;
}

void Runtime::resetCalls() {
    std::lock_guard<std::mutex> lock(mutex);
    counts = CefStandIn::Calls();
}

bool Runtime::initialized() {
    std::lock_guard<std::mutex> lock(mutex);
    return running;
}

HINSTANCE Runtime::lastMainArgsInstance() {
    std::lock_guard<std::mutex> lock(mutex);
    return lastInstance;
}

CefSettings Runtime::lastSettings() {
    std::lock_guard<std::mutex> lock(mutex);
    return settings;
}

CefRefPtr<CefApp> Runtime::executeProcessApp() {
    std::lock_guard<std::mutex> lock(mutex);
    return executeApp;
}

CefRefPtr<CefApp> Runtime::initializeApp() {
    std::lock_guard<std::mutex> lock(mutex);
    return initApp;
}

std::vector<CefStandIn::Browser> Runtime::browsers() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<CefStandIn::Browser> out;
    for (const auto& entry : open) {
        CefStandIn::Browser info = entry.second->info;
        info.browser = entry.second->browser;
        out.push_back(info);
    }
    return out;
}

std::vector<CefStandIn::Extension> Runtime::extensions() {
    std::lock_guard<std::mutex> lock(mutex);
    return registered;
}

std::string Runtime::evaluate(int id, const std::string& script, int timeoutMs) {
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
    runOnGui([&] {
        const auto it = views.find(id);
        if (it == views.end() || !it->widget) {
            done->release();
            return;
        }
        it->widget->page()->runJavaScript(wrapped, [result, done](const QVariant& value) {
            *result = value.toString().toStdString();
            done->release();
        });
    });
    return waitServingGui(*done, timeoutMs) ? *result : std::string();
}

bool Runtime::flush(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    if (!initialized()) {
        return true;
    }
    if (!runOnRenderAndWait([] {}, timeoutMs)) {
        return false;
    }
    const int left = std::max(0, timeoutMs - static_cast<int>(clock.elapsed()));
    return runOnUiAndWait([] {}, left);
}

}  // namespace cefstub
