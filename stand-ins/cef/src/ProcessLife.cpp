#include "ProcessLife.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QList>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "Runtime.h"

namespace cefstub {

namespace {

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

// Where Mesa keeps its shader cache, as it finds it itself.
QString mesaShaderCacheFolder() {
    for (const char* name : {"MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR"}) {
        const QString given = qEnvironmentVariable(name);
        if (given.startsWith('/')) {
            return given;
        }
    }
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!cache.startsWith('/')) {
        cache = qEnvironmentVariable("HOME") + QStringLiteral("/.cache");
    }
    return cache + QStringLiteral("/mesa_shader_cache");
}

// The nearest folder at or above path that exists.
QByteArray existingFolderOf(const QString& path) {
    QByteArray folder = QFile::encodeName(path);
    struct stat info {};
    while (folder.size() > 1 && (stat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode))) {
        const int slash = folder.lastIndexOf('/');
        folder.truncate(slash > 0 ? slash : 1);
    }
    return folder;
}

}  // namespace

void ProcessLife::keepShaderCacheOffAFullDisk() {
    if (qEnvironmentVariableIsSet("MESA_SHADER_CACHE_DISABLE") ||
        qEnvironmentVariableIsSet("MESA_GLSL_CACHE_DISABLE")) {
        return;  // the user's own choice
    }
    const QByteArray folder = existingFolderOf(mesaShaderCacheFolder());
    struct statvfs disk {};
    const bool roomy =
        statvfs(folder.constData(), &disk) == 0 &&
        static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize >= kShaderCacheRoom &&
        access(folder.constData(), W_OK) == 0;
    if (!roomy) {
        // Both names: older Mesa reads the second.
        qputenv("MESA_SHADER_CACHE_DISABLE", "true");
        qputenv("MESA_GLSL_CACHE_DISABLE", "true");
    }
}

void ProcessLife::enableHighDpi() {
    std::lock_guard<std::mutex> lock(mutex);
    ++counts.enableHighDpi;
}

int ProcessLife::executeProcess(const CefMainArgs& args, CefRefPtr<CefApp> app) {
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
        ThreadHops::setRenderThread(true);
        if (app) {
            if (CefRefPtr<CefRenderProcessHandler> handler = app->GetRenderProcessHandler()) {
                handler->OnWebKitInitialized();
            }
        }
        ThreadHops::setRenderThread(false);
        return 0;
    }
    return isKnownSubProcess(type) ? 0 : 1;
}

bool ProcessLife::initialize(const CefMainArgs& args, const CefSettings& given,
                             CefRefPtr<CefApp> app) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++counts.initialize;
        lastInstance = args.instance;
        settings = given;
        if (!initializeSucceeds || isRunning) {
            return false;
        }
        if (!given.multi_threaded_message_loop) {
            // There is no CefRunMessageLoop here to drive a UI thread of the caller's.
            qWarning("CefInitialize: only the multi-threaded message loop is offered");
            return false;
        }
        prepareEngine();
        isRunning = true;
        initThread = std::this_thread::get_id();
        initApp = app;
        Runtime::ins().hops.start();
    }
    Runtime::ins().hops.postUi([app] {
        if (app) {
            if (CefRefPtr<CefBrowserProcessHandler> handler = app->GetBrowserProcessHandler()) {
                handler->OnContextInitialized();
            }
        }
    });
    return true;
}

void ProcessLife::shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++counts.shutdown;
        if (!isRunning) {
            return;
        }
        if (std::this_thread::get_id() != initThread) {
            qWarning("CefShutdown: called on a thread other than CefInitialize's; ignored");
            return;
        }
    }
    Runtime& runtime = Runtime::ins();
    runtime.browsers.closeAll();
    runtime.bridge.dropExtensions();
    // The engine's profile goes after the pages that use it.
    ThreadHops::runOnGui([&runtime] { runtime.views.dropProfile(); });

    ThreadHops::Threads threads;
    CefRefPtr<CefApp> apps[2];
    {
        std::lock_guard<std::mutex> lock(mutex);
        isRunning = false;
        threads = runtime.hops.take();
        apps[0].swap(executeApp);
        apps[1].swap(initApp);
    }
    threads = ThreadHops::Threads();
    runtime.bridge.forgetRenderer();
}

void ProcessLife::prepareEngine() {
    // The engine reads these when its first page is made. Its sandbox does
    // not run for root; without a display there is no OpenGL for its views.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    if (qgetenv("QT_QPA_PLATFORM").startsWith("offscreen") &&
        !qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) {
        qputenv("QT_QUICK_BACKEND", "software");
    }
    keepShaderCacheOffAFullDisk();
    // CEF starts before the program makes its application, as the engine's
    // views want to share OpenGL contexts.
    if (!QCoreApplication::instance()) {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }
}

void ProcessLife::quitMessageLoop() {
    std::lock_guard<std::mutex> lock(mutex);
    ++counts.quitMessageLoop;
    if (!isRunning || std::this_thread::get_id() != initThread) {
        qWarning("CefQuitMessageLoop: no message loop of the runtime runs on this thread");
    }
}

bool ProcessLife::running() {
    std::lock_guard<std::mutex> lock(mutex);
    return isRunning;
}

CefRefPtr<CefApp> ProcessLife::rendererApp() {
    std::lock_guard<std::mutex> lock(mutex);
    return executeApp ? executeApp : initApp;
}

void ProcessLife::count(int CefStandIn::Calls::*call) {
    std::lock_guard<std::mutex> lock(mutex);
    ++(counts.*call);
}

void ProcessLife::setInitializeResult(bool succeed) {
    std::lock_guard<std::mutex> lock(mutex);
    initializeSucceeds = succeed;
}

CefStandIn::Calls ProcessLife::calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return counts;
}

void ProcessLife::resetCalls() {
    std::lock_guard<std::mutex> lock(mutex);
    counts = CefStandIn::Calls();
}

HINSTANCE ProcessLife::lastMainArgsInstance() {
    std::lock_guard<std::mutex> lock(mutex);
    return lastInstance;
}

CefSettings ProcessLife::lastSettings() {
    std::lock_guard<std::mutex> lock(mutex);
    return settings;
}

CefRefPtr<CefApp> ProcessLife::executeProcessApp() {
    std::lock_guard<std::mutex> lock(mutex);
    return executeApp;
}

CefRefPtr<CefApp> ProcessLife::initializeApp() {
    std::lock_guard<std::mutex> lock(mutex);
    return initApp;
}

}  // namespace cefstub
