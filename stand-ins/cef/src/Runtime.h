#pragma once

#include <QHash>
#include <QPointer>
#include <QString>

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

class QSemaphore;
class QWebEngineProfile;
class QWebEngineView;

namespace cefstub {

class BrowserImpl;
class TaskThread;

// The runtime of one process: its start and stop, the UI and render threads,
// the open browsers with their windows and page loads, and the renderer's
// extensions. One object per process, never destroyed, so that calls made
// while the process exits still find it.
//
// Each browser's window is a Qt WebEngine view on the GUI thread; the engine
// loads and runs the pages in processes of its own. What the view reports
// goes to the UI thread, which tells the client. The renderer's side (the
// extensions and their native handlers) runs on the render thread.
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

    // The engine's pages (GUI thread): the token of the bridge's prompts and
    // a call of a native function, answered as NativeBridge encodes it.
    QString bridgeToken() const { return token; }
    QString callNative(int id, const QString& request);
    static bool servesScheme(const QString& scheme);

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
    std::string evaluate(int id, const std::string& script, int timeoutMs);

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
        bool pendingString = false;  // the load shows a given string
        bool pendingByPage = false;  // the page started the load itself
    };
    using State = std::shared_ptr<BrowserState>;

    // A browser's window and what the GUI thread knows of its loads.
    struct View {
        QPointer<QWebEngineView> widget;
        int loadNumber = 0;             // of the UI thread's latest load
        bool engineLoading = false;     // between load start and finish
        bool stopFinishDue = false;     // the engine still reports the stopped load
        bool stringDue = false;         // the load asked for last shows a given string
        bool showingString = false;     // the engine's load under way or done shows one
        QString stringUrl;              // the address the string was given
        bool stringUrlTooLong = false;  // so the engine shows it under about:blank
    };

    Runtime();

    // Thread hops. post* answer false when the runtime is not running.
    bool postUi(std::function<void()> task);
    bool postRender(std::function<void()> task);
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
    void showString(const State& b, const std::string& html, const std::string& url);
    void engineStarted(int id, int loadNumber, const std::string& url);
    void engineFinished(int id, int loadNumber, int errorCode, const std::string& url);
    void titleChanged(int id, const std::string& title);
    void abortLoad(const State& b, bool report);
    void reportLoadError(const State& b, int code, const std::string& url);
    void destroyBrowser(const State& b, bool destroyWindow);

    // GUI thread.
    HWND createWindow(int id, const CefWindowInfo& info, const std::vector<QString>& scripts);
    void watch(int id, QWebEngineView* view);
    void engineLoad(int id, int loadNumber, const std::function<void(QWebEngineView*)>& load,
                    bool string = false, const QString& stringUrl = QString(),
                    bool stringUrlTooLong = false);
    void dropProfile();
    static void prepareEngine();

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

    const QString token;                   // of the bridge's prompts; fixed
    int nextBrowserId = 1;                 // UI thread only
    QHash<int, View> views;                // GUI thread only
    QWebEngineProfile* profile = nullptr;  // GUI thread only
};

}  // namespace cefstub
