/*
 * Keeps one current script context per thread, which Scope sets and restores and GetCurrentContext
 * reads.
 */
#include "V8ContextImpl.h"

namespace cefstub {

namespace {
thread_local CefV8Context* currentContext = nullptr;
}

CefRefPtr<CefV8Context> V8ContextImpl::current() {
    return currentContext;
}

// The context holds a reference while current; scopes must end in reverse order, as the destructor
// releases whatever is current then.
V8ContextImpl::Scope::Scope(CefRefPtr<CefV8Context> context) : previous(currentContext) {
    currentContext = context.get();
    if (currentContext) {
        currentContext->AddRef();
    }
}

V8ContextImpl::Scope::~Scope() {
    if (currentContext) {
        currentContext->Release();
    }
    currentContext = previous.get();
}

}  // namespace cefstub

CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
    return cefstub::V8ContextImpl::current();
}
