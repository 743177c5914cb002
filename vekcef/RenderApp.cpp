/*
 * Registers the renderer's JavaScript bridge: when WebKit is ready, the script below is registered
 * as an extension, giving every page four global functions that each declare and call a native
 * function of the same name, which the CefJSHandler passed in services.
 */
#include "RenderApp.h"

#include "CefJSHandler.h"
#include "include/cef_v8.h"

namespace {

// Four global functions, each handing its call to the native function of the
// same name.
const char kExtensionName[] = "v8/extern";
const char kExtensionCode[] =
    "(function() {\n"
    "  V8_Extern_NewFrame = function(param) {\n"
    "    native function V8_Extern_NewFrame(param);\n"
    "    return V8_Extern_NewFrame(param);\n"
    "  };\n"
    "  V8_Extern_GetHostId = function() {\n"
    "    native function V8_Extern_GetHostId();\n"
    "    return V8_Extern_GetHostId();\n"
    "  };\n"
    "  V8_Extern_GetRoomId = function() {\n"
    "    native function V8_Extern_GetRoomId();\n"
    "    return V8_Extern_GetRoomId();\n"
    "  };\n"
    "  V8_Extern_GetUserId = function() {\n"
    "    native function V8_Extern_GetUserId();\n"
    "    return V8_Extern_GetUserId();\n"
    "  };\n"
    "})();\n";

}  // namespace

void RenderApp::OnWebKitInitialized() {
    // Runs once per renderer process, so a second page in the same renderer gets no second
    // registration; CEF holds the handler through its reference count.
    CefRegisterExtension(kExtensionName, kExtensionCode, new CefJSHandler);
}
