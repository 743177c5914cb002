#include "Runtime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTextBrowser>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include "BrowserImpl.h"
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

std::vector<std::string> nativeFunctionsOf(const std::string& code) {
    static const QRegularExpression native(
        QStringLiteral("\\bnative\\s+function\\s+([A-Za-z_$][A-Za-z0-9_$]*)\\s*\\("));
    std::vector<std::string> names;
    auto it = native.globalMatch(QString::fromStdString(code));
    while (it.hasNext()) {
        names.push_back(it.next().captured(1).toStdString());
    }
    return names;
}

}  // namespace

Runtime& Runtime::ins() {
    static Runtime* runtime = new Runtime;
    return *runtime;
}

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

    std::unique_ptr<TaskThread> ui;
    std::unique_ptr<TaskThread> render;
    QThread* network = nullptr;
    QObject* networkRoot = nullptr;
    CefRefPtr<CefApp> apps[2];
    {
        std::lock_guard<std::mutex> lock(mutex);
        running = false;
        rendererStarted = false;
        ui.swap(uiThread);
        render.swap(renderThread);
        std::swap(network, networkThread);
        std::swap(networkRoot, networkObject);
        apps[0].swap(executeApp);
        apps[1].swap(initApp);
    }
    ui.reset();
    render.reset();
    if (network) {
        // The manager goes with its parent as the thread finishes (when the Qt
        // application still exists to deliver that).
        networkRoot->deleteLater();
        network->quit();
        network->wait();
        delete network;
    }
    manager = nullptr;
    replies.clear();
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

bool Runtime::postNetwork(std::function<void()> task) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!running || !QCoreApplication::instance()) {
        return false;
    }
    if (!networkThread) {
        networkThread = new QThread;
        networkThread->setObjectName(QStringLiteral("CefNetwork"));
        networkObject = new QObject;
        networkObject->moveToThread(networkThread);
        networkThread->start();
    }
    QMetaObject::invokeMethod(networkObject, std::move(task), Qt::QueuedConnection);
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

bool Runtime::createBrowser(const CefWindowInfo& info, CefRefPtr<CefClient> client,
                            const std::string& url) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++counts.createBrowser;
    }
    return postUi([this, info, client, url] { createOnUi(info, client, url); });
}

HWND Runtime::createWindow(int id, const CefWindowInfo& info) {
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
    auto* view = new QTextBrowser(parent);
    view->setObjectName(QStringLiteral("CefBrowserWindow"));
    view->setFrameShape(QFrame::NoFrame);
    view->setOpenLinks(false);
    if (!parent) {
        view->setWindowTitle(QString::fromStdU16String(info.window_name.ToString16()));
    }
    view->setGeometry(info.x, info.y, info.width, info.height);
    const WId handle = view->winId();
    if (info.style & WS_VISIBLE) {
        view->show();
    }
    views.insert(id, view);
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
    return reinterpret_cast<HWND>(handle);
}

void Runtime::createOnUi(const CefWindowInfo& info, CefRefPtr<CefClient> client,
                         const std::string& url) {
    const int id = nextBrowserId++;
    HWND window = nullptr;
    runOnGui([&] { window = createWindow(id, info); });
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
    startRenderer();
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
    if (url.empty() || url == "about:blank") {
        return;
    }
    const QUrl target(QString::fromStdString(url));
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || scheme.isEmpty()) {
        reportLoadError(b, ERR_INVALID_URL, url);
        return;
    }
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
        scheme != QLatin1String("file")) {
        reportLoadError(b, ERR_UNKNOWN_URL_SCHEME, url);
        return;
    }
    const int id = b->id;
    const int number = ++b->loadNumber;
    if (!postNetwork([this, id, number, url] { fetch(id, number, url); })) {
        reportLoadError(b, ERR_FAILED, url);
        return;
    }
    b->pending = true;
    b->pendingUrl = url;
    std::lock_guard<std::mutex> lock(mutex);
    b->info.loading = true;
}

void Runtime::fetch(int id, int loadNumber, const std::string& url) {
    if (!manager) {
        manager = new QNetworkAccessManager(networkObject);
    }
    cancelFetch(id);
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = manager->get(request);
    replies.insert(id, reply);
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, id, loadNumber, reply] {
        if (replies.value(id) == reply) {
            replies.remove(id);
        }
        reply->deleteLater();
        LoadResult result;
        // An HTTP answer is a page whatever its status, as in a browser.
        result.answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() ||
                          reply->error() == QNetworkReply::NoError;
        if (result.answered) {
            result.html = reply->readAll().toStdString();
            result.url = reply->url().toString().toStdString();
        } else {
            result.errorCode = PageText::errorCodeOf(reply->error());
        }
        postUi([this, id, loadNumber, result] { finishLoad(id, loadNumber, result); });
    });
}

void Runtime::cancelFetch(int id) {
    if (QObject* reply = replies.take(id)) {
        static_cast<QNetworkReply*>(reply)->abort();
    }
}

void Runtime::finishLoad(int id, int loadNumber, const LoadResult& result) {
    const State b = find(id);
    if (!b || !b->pending || b->loadNumber != loadNumber) {
        return;  // aborted, and reported then
    }
    b->pending = false;
    if (result.answered) {
        showPage(b, result.html, result.url);
    } else {
        reportLoadError(b, result.errorCode, b->pendingUrl);
    }
}

void Runtime::abortLoad(const State& b, bool report) {
    if (!b->pending) {
        return;
    }
    b->pending = false;
    ++b->loadNumber;
    const int id = b->id;
    postNetwork([this, id] { cancelFetch(id); });
    if (report) {
        reportLoadError(b, ERR_ABORTED, b->pendingUrl);
    }
}

void Runtime::showPage(const State& b, const std::string& html, const std::string& url) {
    std::string title = PageText::titleOf(html);
    if (title.empty()) {
        title = url;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        b->info.html = html;
        b->info.url = url;
        b->info.loading = false;
        ++b->info.loadsFinished;
        if (!title.empty()) {
            b->info.title = title;
        }
    }
    const int id = b->id;
    postGui([this, id, html] {
        if (QTextBrowser* view = views.value(id)) {
            view->setHtml(QString::fromStdString(html));
        }
    });
    if (title.empty() || !b->client) {
        return;
    }
    if (CefRefPtr<CefDisplayHandler> handler = b->client->GetDisplayHandler()) {
        handler->OnTitleChange(b->browser, title);
    }
    std::lock_guard<std::mutex> lock(mutex);
    ++b->info.titleChanges;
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
        runOnGui([this, id] { delete views.take(id).data(); });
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
            abortLoad(b, true);
            showPage(b, html, url);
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
    registered.push_back(CefStandIn::Extension{name, code, nativeFunctionsOf(code), handler});
    return true;
}

CefStandIn::PageCall Runtime::callFunction(int id, const std::string& name,
                                           const CefV8ValueList& arguments) {
    auto call = std::make_shared<CefStandIn::PageCall>();
    runOnRenderAndWait(
        [this, call, id, name, arguments] {
            CefRefPtr<CefV8Handler> handler;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (!open.count(id)) {
                    return;
                }
                for (const CefStandIn::Extension& extension : registered) {
                    for (const std::string& native : extension.natives) {
                        if (native == name) {
                            handler = extension.handler;
                        }
                    }
                }
            }
            if (!handler) {
                return;
            }
            call->found = true;
            V8ContextImpl::Scope page(new V8ContextImpl(new BrowserImpl(id, true, nullptr)));
            CefRefPtr<CefV8Value> retval;
            CefString exception;
            call->handled =
                handler->Execute(name, V8ValueImpl::globalObject(), arguments, retval, exception);
            if (call->handled && !exception.empty()) {
                call->exception = exception.ToString();
            }
            call->result = call->handled && exception.empty() && retval
                               ? retval
                               : CefV8Value::CreateUndefined();
        },
        10000);
    return *call;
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
