#pragma once

#include <QString>

#include <string>
#include <vector>

#include "include/cef_v8.h"

namespace cefstub {

// How a page's script reaches the native functions of an extension. The
// engine runs the page in another process, so the extension's code is turned
// into a script injected into every frame before the page's own: each
// "native function NAME(...)" it declares becomes a script function that asks
// the browser side synchronously and returns the native handler's answer. The
// question goes through an answerer injected into a world of the browser's
// own, which alone asks with a prompt carrying the token: page script shares
// no object with that world, so nothing it does can reach the token.
class NativeBridge {
public:
    struct Call {
        bool valid = false;
        std::string name;
        CefV8ValueList arguments;
    };

    // The names declared "native function" in an extension's code, in order.
    static std::vector<std::string> nativesOf(const std::string& code);
    // The script to inject into the page's world for an extension's code.
    static QString scriptFor(const std::string& code);
    // The script to inject into the browser's own world, once a frame.
    static QString answererScript(const QString& token);
    // A page's call, as the injected script sends it.
    static Call decode(const QString& request);
    // The answer the injected script turns back into the call's result:
    // undefined when unhandled, the exception when one was set, else retval.
    static QString encode(bool handled, CefRefPtr<CefV8Value> retval, const CefString& exception);
};

}  // namespace cefstub
