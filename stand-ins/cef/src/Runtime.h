#pragma once

#include <QHash>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cefstub/CefStandIn.h"
#include "include/cef_app.h"
#include "include/cef_client.h"
#include "include/cef_v8.h"

class QNetworkAccessManager;
class QObject;
class QSemaphore;
class QTextBrowser;
class QThread;

namespace cefstub {

class BrowserImpl;
class TaskThread;

// The runtime of one process: its start and stop, the UI and render threads,
// the open browsers with their windows and page loads, and the renderer's
// extensions. One object per process, never destroyed, so that calls made
// while the process exits still find it.
//
// Pages are fetched on a network thread of Qt's, started with the first load
// (by then the program has its Qt application); results go back to the UI
// thread.
class Runtime {
public:
    static Runtime& ins();

    void enableHighDpi();
    int executeProcess(const CefMainArgs& args, CefRefPtr<CefApp> app);
    bool initialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> app);
    void shutdown();
    void quitMessageLoop();

    // Any thread.
    bool createBrowser(const CefWindowInfo& info, CefRefPtr<CefClient> client,
                       const std::string& url);
    void loadUrl(int id, const std::string& url);
    void loadString(int id, const std::string& html, const std::string& url);
    void stopLoad(int id);
    void closeBrowser(int id, bool force);
    bool isLoading(int id);
    std::string url(int id);
    CefRefPtr<CefBrowser> browser(int id);
    CefRefPtr<CefClient> client(int id);
    bool sendToBrowserProcess(int id, CefRefPtr<CefProcessMessage> message);

    // Render thread.
    bool registerExtension(const std::string& name, const std::string& code,
                           CefRefPtr<CefV8Handler> handler);

    // For CefStandIn.
    void setInitializeResult(bool succeed);
    CefStandIn::Calls calls();
    void resetCalls();
    bool initialized();
    HINSTANCE lastMainArgsInstance();
    CefSettings lastSettings();
    CefRefPtr<CefApp> executeProcessApp();
    CefRefPtr<CefApp> initializeApp();
    std::vector<CefStandIn::Browser> browsers();
    std::vector<CefStandIn::Extension> extensions();
    bool flush(int timeoutMs);
    CefStandIn::PageCall callFunction(int id, const std::string& name,
                                      const CefV8ValueList& arguments);

private:
    struct BrowserState {
        int id = 0;
        CefRefPtr<CefBrowser> browser;
        CefRefPtr<CefClient> client;
        CefStandIn::Browser info;  // guarded by mutex
        // UI thread only.
        bool pending = false;  // a load is under way
        int loadNumber = 0;    // tells a current load's result from a stale one
        std::string pendingUrl;
    };

    struct LoadResult {
        bool answered = false;  // a page came back (HTTP answers of any status)
        int errorCode = 0;
        std::string html;
        std::string url;
    };
    using State = std::shared_ptr<BrowserState>;

    Runtime() = default;

    // Thread hops. post* answer false when the runtime is not running.
    bool postUi(std::function<void()> task);
    bool postRender(std::function<void()> task);
    bool postNetwork(std::function<void()> task);
    // Waits for the task; timeoutMs < 0 waits for ever.
    bool runOnUiAndWait(std::function<void()> task, int timeoutMs);
    bool runOnRenderAndWait(std::function<void()> task, int timeoutMs);
    static bool runOnGui(const std::function<void()>& task);
    static void postGui(std::function<void()> task);
    static bool waitServingGui(QSemaphore& done, int timeoutMs);

    State find(int id);

    // UI thread.
    void createOnUi(const CefWindowInfo& info, CefRefPtr<CefClient> client, const std::string& url);
    void startRenderer();
    void startLoad(const State& b, const std::string& url);
    void finishLoad(int id, int loadNumber, const LoadResult& result);
    void abortLoad(const State& b, bool report);
    void showPage(const State& b, const std::string& html, const std::string& url);
    void reportLoadError(const State& b, int code, const std::string& url);
    void destroyBrowser(const State& b, bool destroyWindow);
    // Network thread.
    void fetch(int id, int loadNumber, const std::string& url);
    void cancelFetch(int id);

    // GUI thread.
    HWND createWindow(int id, const CefWindowInfo& info);

    std::mutex mutex;  // everything below that is not marked otherwise
    CefStandIn::Calls counts;
    bool initializeSucceeds = true;
    bool running = false;
    std::thread::id initThread;
    HINSTANCE lastInstance = nullptr;
    CefSettings settings;
    CefRefPtr<CefApp> executeApp;
    CefRefPtr<CefApp> initApp;
    bool rendererStarted = false;
    std::map<int, State> open;
    std::vector<CefStandIn::Extension> registered;
    // Started and stopped by the thread that starts and stops the runtime;
    // posting happens under mutex so that they cannot go away meanwhile.
    std::unique_ptr<TaskThread> uiThread;
    std::unique_ptr<TaskThread> renderThread;
    QThread* networkThread = nullptr;
    QObject* networkObject = nullptr;  // lives there; parent of the manager

    int nextBrowserId = 1;                     // UI thread only
    QNetworkAccessManager* manager = nullptr;  // network thread only
    QHash<int, QObject*> replies;              // network thread only
    QHash<int, QPointer<QTextBrowser>> views;  // GUI thread only
};

}  // namespace cefstub
