#include "CefJSHandler.h"

#include <string>

#include "include/cef_process_message.h"

namespace {

const char kHostId[] = "8c9e3b5f0a5f84a1c1c7e2d6d8a28999";
const char kRoomId[] = "e8a3b0c5d7f1426e9b0c8d3a1f6e24b7";

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

bool CefJSHandler::Execute(const CefString& name, CefRefPtr<CefV8Value> object,
                           const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                           CefString& exception) {
    (void)object;
    (void)exception;
    const std::string function = name.ToString();
    if (contains(function, "NewFrame")) {
        if (arguments.size() != 1 || !arguments[0] || !arguments[0]->IsString()) {
            return false;
        }
        CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("JsCallback");
        CefRefPtr<CefListValue> args = message->GetArgumentList();
        args->SetString(0, name);
        args->SetString(1, arguments[0]->GetStringValue());
        CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
        CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
        if (browser) {
            browser->SendProcessMessage(PID_BROWSER, message);
        }
        retval = CefV8Value::CreateBool(true);
        return true;
    }
    if (contains(function, "HostId") || contains(function, "UserId")) {
        retval = CefV8Value::CreateString(kHostId);
        return true;
    }
    if (contains(function, "RoomId")) {
        retval = CefV8Value::CreateString(kRoomId);
        return true;
    }
    return false;
}
