/*
 * Holds the extensions registered on the render thread and answers a page's calls to their native
 * functions. scripts turns each extension into the script for a page's world, and answerer gives
 * the script that carries the prompt token. callNative decodes a request, runs the matching
 * handler on the render thread, and waits for the encoded answer. One mutex guards the registered
 * list and the renderer-started flag.
 */
#include "PageBridge.h"

#include <QSemaphore>
#include <QUuid>

#include <memory>

#include "BrowserImpl.h"
#include "NativeBridge.h"
#include "Runtime.h"
#include "V8ContextImpl.h"
#include "V8ValueImpl.h"

namespace cefstub {

// A random token per bridge, which only the answerer's script carries into its prompts.
PageBridge::PageBridge()
    : promptToken(QStringLiteral("cef-native-") + QUuid::createUuid().toString(QUuid::Id128)) {}

bool PageBridge::registerExtension(const std::string& name, const std::string& code,
                                   CefRefPtr<CefV8Handler> handler) {
    if (!ThreadHops::onRenderThread()) {
        qWarning("CefRegisterExtension: only on the render thread");
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    // A name already registered is refused, and the first registration is kept.
    for (const CefStandIn::Extension& extension : registered) {
        if (extension.name == name) {
            return false;
        }
    }
    registered.push_back(CefStandIn::Extension{name, code, NativeBridge::nativesOf(code), handler});
    return true;
}

void PageBridge::startRenderer() {
    const CefRefPtr<CefApp> app = Runtime::ins().process.rendererApp();
    {
        std::lock_guard<std::mutex> lock(mutex);
        // OnWebKitInitialized is posted once, until forgetRenderer clears the flag.
        if (rendererStarted) {
            return;
        }
        rendererStarted = true;
    }
    Runtime::ins().hops.postRender([app] {
        if (app) {
            if (CefRefPtr<CefRenderProcessHandler> handler = app->GetRenderProcessHandler()) {
                handler->OnWebKitInitialized();
            }
        }
    });
}

std::vector<QString> PageBridge::scripts() {
    std::vector<QString> out;
    std::lock_guard<std::mutex> lock(mutex);
    for (const CefStandIn::Extension& extension : registered) {
        out.push_back(NativeBridge::scriptFor(extension.code));
    }
    return out;
}

QString PageBridge::callNative(int browserId, const QString& request) {
    const NativeBridge::Call call = NativeBridge::decode(request);
    auto answer = std::make_shared<QString>(NativeBridge::encode(false, nullptr, CefString()));
    if (!call.valid) {
        return *answer;
    }
    auto done = std::make_shared<QSemaphore>(0);
    const bool posted = Runtime::ins().hops.postRender([this, browserId, call, answer, done] {
        CefRefPtr<CefV8Handler> handler;
        // A call for a browser that is no longer open finds no handler, so the answer stays
        // undefined.
        if (Runtime::ins().browsers.isOpen(browserId)) {
            std::lock_guard<std::mutex> lock(mutex);
            for (const CefStandIn::Extension& extension : registered) {
                for (const std::string& native : extension.natives) {
                    // The loop does not stop at a match, so if several extensions declare one
                    // name, the last one registered wins.
                    if (native == call.name) {
                        handler = extension.handler;
                    }
                }
            }
        }
        if (handler) {
            V8ContextImpl::Scope page(new V8ContextImpl(new BrowserImpl(browserId, true, nullptr)));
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
        // A failed post or ten seconds without an answer gives the page undefined. The shared
        // answer and semaphore keep a late task writing to live memory.
        return NativeBridge::encode(false, nullptr, CefString());
    }
    return *answer;
}

QString PageBridge::answerer() const {
    return NativeBridge::answererScript(promptToken);
}

std::vector<CefStandIn::Extension> PageBridge::extensions() {
    std::lock_guard<std::mutex> lock(mutex);
    return registered;
}

void PageBridge::dropExtensions() {
    std::vector<CefStandIn::Extension> gone;
    // The list is emptied on the render thread between native calls, and the old extensions are
    // released here when gone leaves scope.
    Runtime::ins().hops.runOnRenderAndWait(
        [this, &gone] {
            std::lock_guard<std::mutex> lock(mutex);
            gone.swap(registered);
        },
        -1);
}

void PageBridge::forgetRenderer() {
    std::lock_guard<std::mutex> lock(mutex);
    rendererStarted = false;
}

}  // namespace cefstub
