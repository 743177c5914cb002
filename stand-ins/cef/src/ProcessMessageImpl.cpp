/*
 * Makes process messages: Create starts one with an empty argument list, and Copy makes a new
 * message of the same name around the list's own Copy().
 */
#include "ProcessMessageImpl.h"

namespace cefstub {

ProcessMessageImpl::ProcessMessageImpl(const CefString& name, CefRefPtr<CefListValue> arguments)
    : name(name), arguments(arguments) {}

CefRefPtr<CefProcessMessage> ProcessMessageImpl::Copy() {
    return new ProcessMessageImpl(name, arguments->Copy());
}

}  // namespace cefstub

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) {
    return new cefstub::ProcessMessageImpl(name, CefListValue::Create());
}
