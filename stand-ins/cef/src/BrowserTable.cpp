/*
 * Browsers and their loads are kept on the UI thread: public calls from any thread post work there
 * through the runtime's hops, createOnUi makes each window and its state, and startLoad and
 * showString hand loads to the runtime's views tagged with a load number. engineStarted and
 * engineFinished match the views' reports against that number and drop stale ones. The mutex
 * guards open and every browser's info, while the pending fields are left to the UI thread. Client
 * handlers are always called with the mutex released.
 */
#include "BrowserTable.h"

#include <QUrl>
#include <QWebEngineView>

#include "BrowserImpl.h"
#include "EngineLimits.h"
#include "PageText.h"
#include "Runtime.h"

namespace cefstub {

// Returns a shared reference, so the state stays alive for a caller even after destroyBrowser
// removes it from open; an unknown id gives null.
BrowserTable::State BrowserTable::find(int id) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = open.find(id);
    return it == open.end() ? nullptr : it->second;
}

bool BrowserTable::servesScheme(const QString& scheme) {
    // The match ignores case, so "HTTPS" passes; an empty scheme matches none of these.
    static const char* const served[] = {"http", "https", "file", "about", "data", "blob"};
    for (const char* name : served) {
        if (scheme.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool BrowserTable::createBrowser(const CefWindowInfo& info, CefRefPtr<CefClient> client,
                                 const std::string& url) {
    Runtime::ins().process.count(&CefStandIn::Calls::createBrowser);
    // The task gets its own copies of info, client and url; the result is postUi's, known before
    // the browser exists, and createOnUi can still fail later.
    return Runtime::ins().hops.postUi([this, info, client, url] { createOnUi(info, client, url); });
}

void BrowserTable::createOnUi(const CefWindowInfo& info, CefRefPtr<CefClient> client,
                              const std::string& url) {
    // Ids start at 1 and only grow, and one is used up even when the window then fails.
    const int id = nextBrowserId++;
    // The renderer registers its extensions before the first page exists, so
    // that every page gets them.
    Runtime& runtime = Runtime::ins();
    runtime.bridge.startRenderer();
    // The wait on an empty render-thread task has its result ignored, so after a timeout creation
    // goes on with whatever scripts the bridge has by then.
    runtime.hops.runOnRenderAndWait([] {}, 10000);
    const std::vector<QString> scripts = runtime.bridge.scripts();
    HWND window = nullptr;
    // The answerer is asked for only when there are scripts; otherwise the window gets an empty
    // one.
    const QString answerer = scripts.empty() ? QString() : runtime.bridge.answerer();
    ThreadHops::runOnGui([&] { window = runtime.views.createWindow(id, info, scripts, answerer); });
    // On failure nothing is stored and no handler is called, so the client never hears of this id.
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
        // The state is in open before OnAfterCreated, so lookups by id from inside the handler
        // find the browser.
        open[id] = b;
    }
    if (client) {
        if (CefRefPtr<CefLifeSpanHandler> handler = client->GetLifeSpanHandler()) {
            handler->OnAfterCreated(b->browser);
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // created turns true only after OnAfterCreated has returned.
        b->info.created = true;
    }
    // The first load takes the same path as later ones, so an empty url leaves the browser blank
    // with no load and no report.
    startLoad(b, url);
}

void BrowserTable::startLoad(const State& b, const std::string& url) {
    // A load still under way is stopped first and reported to the client as ERR_ABORTED before the
    // new one is set up.
    abortLoad(b, true);
    {
        std::lock_guard<std::mutex> lock(mutex);
        b->info.url = url;
    }
    // An empty address records the empty url and starts nothing, with no error reported.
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
    // For example, with load 3 pending, abortLoad moves the number to 4 and this load becomes 5,
    // so any later report tagged 3 or 4 is ignored.
    const int number = ++b->loadNumber;
    b->pending = true;
    b->pendingUrl = url;
    b->pendingString = false;
    b->pendingByPage = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        b->info.loading = true;
    }
    Runtime::ins().views.load(b->id, number,
                              [target](QWebEngineView* view) { view->load(target); });
}

void BrowserTable::showString(const State& b, const std::string& html, const std::string& url) {
    abortLoad(b, true);
    // Unlike startLoad, the address is not checked for validity or scheme; any string is shown
    // under any address.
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
    // The sizes differ only when fitting cut the string; the cut string is still shown.
    if (source.size() != given.size()) {
        qWarning("CefFrame::LoadString: the string is too long for the engine; shown cut");
    }
    const QString address = QString::fromStdString(url);
    const bool tooLong = EngineLimits::tooLong(QUrl(address));
    // An address too long for the engine gives an empty base, while the address itself is still
    // stored in info.url and passed to views.load with the tooLong flag.
    const QUrl base = tooLong ? QUrl() : QUrl(address);
    Runtime::ins().views.load(
        b->id, number, [source, base](QWebEngineView* view) { view->setHtml(source, base); }, true,
        address, tooLong);
}

void BrowserTable::engineStarted(int id, int loadNumber, const std::string& url) {
    const State b = find(id);
    // Reports are dropped for an unknown browser, while a load the runtime started is pending, or
    // under an old number, so a page's own navigation is taken up only after the previous load has
    // ended.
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

void BrowserTable::engineFinished(int id, int loadNumber, int errorCode, const std::string& url) {
    const State b = find(id);
    if (!b || !b->pending || b->loadNumber != loadNumber) {
        return;  // aborted, and reported then
    }
    // Clearing pending without a new number lets engineStarted take up the page's next navigation
    // under this same number.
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
    // Only successful loads are counted here; failures are recorded in loadErrors by
    // reportLoadError.
    ++b->info.loadsFinished;
}

void BrowserTable::titleChanged(int id, const std::string& title) {
    const State b = find(id);
    if (!b) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The title is stored before the handler runs, and titleChanges is counted only after it
        // returns.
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

void BrowserTable::abortLoad(const State& b, bool report) {
    // With nothing pending this does nothing: no stop, no number change, no report.
    if (!b->pending) {
        return;
    }
    b->pending = false;
    // The new number makes any later report from the stopped load stale for engineFinished.
    const int number = ++b->loadNumber;
    Runtime::ins().views.stop(b->id, number);
    if (report) {
        reportLoadError(b, ERR_ABORTED, b->pendingUrl);
    }
}

void BrowserTable::reportLoadError(const State& b, int code, const std::string& url) {
    const std::string text = PageText::errorTextOf(code);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // loading is cleared before the handler runs, so IsLoading called from OnLoadError gives
        // false.
        b->info.loading = false;
    }
    if (b->client) {
        if (CefRefPtr<CefLoadHandler> handler = b->client->GetLoadHandler()) {
            handler->OnLoadError(b->browser, b->browser->GetMainFrame(),
                                 static_cast<cef_errorcode_t>(code), text, url);
        }
    }
    std::lock_guard<std::mutex> lock(mutex);
    // The error is recorded after the handler returns and is listed by snapshot.
    b->info.loadErrors.push_back(CefStandIn::LoadError{code, text, url});
}

void BrowserTable::destroyBrowser(const State& b, bool destroyWindow) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A browser already removed is left alone, so closing it a second time, or windowGone
        // after closeAll, does nothing.
        if (!open.count(b->id)) {
            return;
        }
    }
    // A pending load is stopped without an ERR_ABORTED report.
    abortLoad(b, false);
    if (destroyWindow) {
        Runtime::ins().views.destroyWindow(b->id);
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

void BrowserTable::loadUrl(int id, const std::string& url) {
    Runtime::ins().hops.postUi([this, id, url] {
        // Each posted task looks the id up again when it runs, so a browser closed in the meantime
        // is skipped silently.
        if (State b = find(id)) {
            startLoad(b, url);
        }
    });
}

void BrowserTable::loadString(int id, const std::string& html, const std::string& url) {
    Runtime::ins().hops.postUi([this, id, html, url] {
        if (State b = find(id)) {
            showString(b, html, url);
        }
    });
}

void BrowserTable::stopLoad(int id) {
    Runtime::ins().hops.postUi([this, id] {
        if (State b = find(id)) {
            abortLoad(b, true);
        }
    });
}

void BrowserTable::closeBrowser(int id, bool force) {
    Runtime::ins().hops.postUi([this, id, force] {
        const State b = find(id);
        if (!b) {
            return;
        }
        // A forced close skips DoClose; otherwise a handler that returns true keeps the browser
        // open.
        if (!force && b->client) {
            CefRefPtr<CefLifeSpanHandler> handler = b->client->GetLifeSpanHandler();
            if (handler && handler->DoClose(b->browser)) {
                return;  // the client closes the window itself
            }
        }
        destroyBrowser(b, true);
    });
}

bool BrowserTable::isLoading(int id) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = open.find(id);
    // An unknown or closed id reads as not loading.
    return it != open.end() && it->second->info.loading;
}

std::string BrowserTable::url(int id) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = open.find(id);
    // An unknown or closed id gives an empty address.
    return it == open.end() ? std::string() : it->second->info.url;
}

CefRefPtr<CefBrowser> BrowserTable::browser(int id) {
    const State b = find(id);
    return b ? b->browser : nullptr;
}

CefRefPtr<CefClient> BrowserTable::client(int id) {
    const State b = find(id);
    return b ? b->client : nullptr;
}

bool BrowserTable::sendToBrowserProcess(int id, CefRefPtr<CefProcessMessage> message) {
    // The message crosses a process boundary: the browser process gets a copy.
    CefRefPtr<CefProcessMessage> copy = message->Copy();
    return Runtime::ins().hops.postUi([this, id, copy] {
        const State b = find(id);
        // The copy is dropped if the browser has closed or has no client by the time the task
        // runs.
        if (b && b->client) {
            b->client->OnProcessMessageReceived(b->browser, PID_RENDERER, copy);
        }
    });
}

bool BrowserTable::isOpen(int id) {
    std::lock_guard<std::mutex> lock(mutex);
    return open.count(id) != 0;
}

std::vector<CefStandIn::Browser> BrowserTable::snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<CefStandIn::Browser> out;
    // std::map visits ids in ascending order, and ids only grow, which gives creation order.
    for (const auto& entry : open) {
        CefStandIn::Browser info = entry.second->info;
        info.browser = entry.second->browser;
        out.push_back(info);
    }
    return out;
}

void BrowserTable::closeAll() {
    Runtime::ins().hops.runOnUiAndWait(
        [this] {
            // The states are copied out under the lock and destroyed without it, since
            // destroyBrowser takes the same non-recursive mutex and calls client handlers.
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
}

void BrowserTable::windowGone(int id) {
    // The window has already gone with its parent, so only the state is torn down and
    // OnBeforeClose sent.
    if (State b = find(id)) {
        destroyBrowser(b, false);
    }
}

}  // namespace cefstub
