#include "BrowserHandler.h"

#include <QString>

#include <string>

#include "VekCef.h"

namespace {

std::mutex& currentMutex() {
    static std::mutex mutex;
    return mutex;
}

// The handler that exists now; set and cleared under currentMutex().
BrowserHandler* currentHandler = nullptr;

HWND hostOf(CefRefPtr<CefBrowser> browser) {
    return GetParent(browser->GetHost()->GetWindowHandle());
}

// The failed address and the error text come from outside (a page may link
// anywhere), so they go into the error page as text, not as markup.
std::string escapeHtml(const CefString& text) {
    return QString::fromStdU16String(text.ToString16()).toHtmlEscaped().toStdString();
}

}  // namespace

BrowserHandler::BrowserHandler() {
    // Constructed only by current(), under currentMutex().
    currentHandler = this;
}

BrowserHandler::~BrowserHandler() = default;

CefRefPtr<BrowserHandler> BrowserHandler::current(bool create) {
    CefRefPtr<BrowserHandler> handler;
    std::lock_guard<std::mutex> lock(currentMutex());
    if (currentHandler) {
        handler = currentHandler;
    } else if (create) {
        handler = new BrowserHandler;
    }
    return handler;
}

void BrowserHandler::AddRef() const {
    refs.fetch_add(1, std::memory_order_relaxed);
}

bool BrowserHandler::Release() const {
    std::unique_lock<std::mutex> lock(currentMutex());
    if (refs.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return false;
    }
    if (currentHandler == this) {
        currentHandler = nullptr;
    }
    lock.unlock();
    delete this;
    return true;
}

bool BrowserHandler::HasOneRef() const {
    return refs.load(std::memory_order_acquire) == 1;
}

CefRefPtr<CefBrowser> BrowserHandler::browserIn(HWND host) {
    std::vector<CefRefPtr<CefBrowser>> snapshot;
    {
        std::lock_guard<std::mutex> lock(browsersMutex);
        snapshot = browsers;
    }
    for (const CefRefPtr<CefBrowser>& browser : snapshot) {
        if (hostOf(browser) == host) {
            return browser;
        }
    }
    return nullptr;
}

bool BrowserHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                              CefProcessId source_process,
                                              CefRefPtr<CefProcessMessage> message) {
    (void)source_process;
    if (message->GetName() != CefString("JsCallback")) {
        return false;
    }
    CefRefPtr<CefListValue> arguments = message->GetArgumentList();
    const CefString function = arguments->GetString(0);
    const CefString parameter = arguments->GetString(1);
    SendMessageW(hostOf(browser), VEKCEF::HostWindowNotify, reinterpret_cast<WPARAM>(&function),
                 reinterpret_cast<LPARAM>(&parameter));
    return true;
}

void BrowserHandler::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {
    SendMessageW(hostOf(browser), VEKCEF::HostWindowNotify, reinterpret_cast<WPARAM>(&title), 0);
}

void BrowserHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
    std::lock_guard<std::mutex> lock(browsersMutex);
    browsers.push_back(browser);
}

bool BrowserHandler::DoClose(CefRefPtr<CefBrowser> browser) {
    (void)browser;
    return false;
}

void BrowserHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
    // CEF's message loop is never run here (its own UI thread runs it), so
    // there is no loop to quit when the last browser goes.
    CefRefPtr<CefBrowser> closed;
    std::lock_guard<std::mutex> lock(browsersMutex);
    for (auto it = browsers.begin(); it != browsers.end(); ++it) {
        if ((*it)->IsSame(browser)) {
            closed = *it;
            browsers.erase(it);
            break;
        }
    }
}

void BrowserHandler::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 ErrorCode errorCode, const CefString& errorText,
                                 const CefString& failedUrl) {
    (void)browser;
    if (errorCode == ERR_ABORTED) {
        return;
    }
    const std::string page = "<html><body bgcolor=\"white\"><h2>Failed to load URL " +
                             escapeHtml(failedUrl) + " with error " + escapeHtml(errorText) + " (" +
                             std::to_string(errorCode) + ").</h2></body></html>";
    frame->LoadString(page, failedUrl);
}
