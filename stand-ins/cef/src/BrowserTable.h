#pragma once

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cefstub/CefStandIn.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_process_message.h"

namespace cefstub {

// The open browsers and their loads, as the UI thread keeps them: it makes
// each browser, starts and stops its loads, hears from the engine's views what
// became of them and tells the client.
class BrowserTable {
public:
    // Any thread.
    bool createBrowser(const CefWindowInfo& info, CefRefPtr<CefClient> client,
                       const std::string& url);
    void loadUrl(int id, const std::string& url);
    void loadString(int id, const std::string& html, const std::string& url);
    void stopLoad(int id);
    void closeBrowser(int id, bool force);
    bool isLoading(int id);
    bool isOpen(int id);
    std::string url(int id);
    CefRefPtr<CefBrowser> browser(int id);
    CefRefPtr<CefClient> client(int id);
    bool sendToBrowserProcess(int id, CefRefPtr<CefProcessMessage> message);
    // Open browsers in creation order, for CefStandIn.
    std::vector<CefStandIn::Browser> snapshot();
    // At shutdown, closes what is still open the way CEF does: window gone,
    // then OnBeforeClose. Waits for the UI thread.
    void closeAll();

    static bool servesScheme(const QString& scheme);

    // UI thread: what the engine's views report. loadNumber tells the result
    // of a current load from that of one replaced since.
    void engineStarted(int id, int loadNumber, const std::string& url);
    void engineFinished(int id, int loadNumber, int errorCode, const std::string& url);
    void titleChanged(int id, const std::string& title);
    // The window went with its parent rather than through the runtime.
    void windowGone(int id);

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

    State find(int id);

    // UI thread.
    void createOnUi(const CefWindowInfo& info, CefRefPtr<CefClient> client, const std::string& url);
    void startLoad(const State& b, const std::string& url);
    void showString(const State& b, const std::string& html, const std::string& url);
    void abortLoad(const State& b, bool report);
    void reportLoadError(const State& b, int code, const std::string& url);
    void destroyBrowser(const State& b, bool destroyWindow);

    std::mutex mutex;  // open and every browser's info
    std::map<int, State> open;
    int nextBrowserId = 1;  // UI thread only
};

}  // namespace cefstub
