/*
 * A process message whose name and argument list are fixed at construction; it reports itself
 * valid and writable, and GetArgumentList hands out the held list itself, which callers fill in.
 */
#pragma once

#include "include/cef_process_message.h"

namespace cefstub {

class ProcessMessageImpl : public CefProcessMessage {
public:
    ProcessMessageImpl(const CefString& name, CefRefPtr<CefListValue> arguments);

    bool IsValid() override { return true; }
    bool IsReadOnly() override { return false; }
    CefRefPtr<CefProcessMessage> Copy() override;
    CefString GetName() override { return name; }
    CefRefPtr<CefListValue> GetArgumentList() override { return arguments; }

private:
    const CefString name;
    const CefRefPtr<CefListValue> arguments;

    IMPLEMENT_REFCOUNTING(ProcessMessageImpl);
};

}  // namespace cefstub
