#include "cefstub/CefStandIn.h"

#include "Runtime.h"

using cefstub::Runtime;

void CefStandIn::setInitializeResult(bool succeed) {
    Runtime::ins().setInitializeResult(succeed);
}

CefStandIn::Calls CefStandIn::calls() {
    return Runtime::ins().calls();
}

void CefStandIn::resetCalls() {
    Runtime::ins().resetCalls();
}

bool CefStandIn::initialized() {
    return Runtime::ins().initialized();
}

HINSTANCE CefStandIn::lastMainArgsInstance() {
    return Runtime::ins().lastMainArgsInstance();
}

CefSettings CefStandIn::lastSettings() {
    return Runtime::ins().lastSettings();
}

CefRefPtr<CefApp> CefStandIn::executeProcessApp() {
    return Runtime::ins().executeProcessApp();
}

CefRefPtr<CefApp> CefStandIn::initializeApp() {
    return Runtime::ins().initializeApp();
}

std::vector<CefStandIn::Browser> CefStandIn::browsers() {
    return Runtime::ins().browsers();
}

std::vector<CefStandIn::Extension> CefStandIn::extensions() {
    return Runtime::ins().extensions();
}

bool CefStandIn::flush(int timeoutMs) {
    return Runtime::ins().flush(timeoutMs);
}

std::string CefStandIn::evaluate(int browserId, const std::string& script, int timeoutMs) {
    return Runtime::ins().evaluate(browserId, script, timeoutMs);
}

std::string CefStandIn::bridgeToken() {
    return Runtime::ins().bridgeToken().toStdString();
}
