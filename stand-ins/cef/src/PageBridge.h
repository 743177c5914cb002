#pragma once

#include <QString>

#include <mutex>
#include <string>
#include <vector>

#include "cefstub/CefStandIn.h"
#include "include/cef_v8.h"

namespace cefstub {

// The renderer's side: the extensions the renderer registers, the scripts
// that bring their native functions into every frame, and the calls of those
// functions that a page's script makes through the injected answerer's
// prompts, answered by the native handlers on the render thread.
class PageBridge {
public:
    PageBridge();

    // The token of the bridge's prompts; fixed for the process.
    QString token() const { return promptToken; }

    // Render thread.
    bool registerExtension(const std::string& name, const std::string& code,
                           CefRefPtr<CefV8Handler> handler);
    // UI thread: the renderer registers its extensions, once a run, before
    // the first page exists, so that every page gets them.
    void startRenderer();
    // The scripts to inject into the page's world of every frame, one an
    // extension, and the one that answers their calls from the browser's own
    // world.
    std::vector<QString> scripts();
    QString answerer() const;
    // GUI thread, inside the engine's prompt: a page's call of a native
    // function, answered as NativeBridge encodes it.
    QString callNative(int browserId, const QString& request);

    std::vector<CefStandIn::Extension> extensions();
    // At shutdown: the extensions go on the render thread, and the next run
    // starts its renderer anew.
    void dropExtensions();
    void forgetRenderer();

private:
    const QString promptToken;
    std::mutex mutex;
    bool rendererStarted = false;
    std::vector<CefStandIn::Extension> registered;
};

}  // namespace cefstub
