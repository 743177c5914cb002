/*
 * Builds script values: each Create function sets the type, then fills the one field that type
 * reads, and the getters return that field or a zero value for other types.
 */
#include "V8ValueImpl.h"

namespace cefstub {

CefRefPtr<CefV8Value> V8ValueImpl::globalObject() {
    return new V8ValueImpl(Type::Object);
}

int V8ValueImpl::GetIntValue() {
    if (type == Type::Int) {
        return intValue;
    }
    // A Double is cut toward zero: 2.9 gives 2, -2.9 gives -2; any other type gives 0.
    return type == Type::Double ? static_cast<int>(doubleValue) : 0;
}

double V8ValueImpl::GetDoubleValue() {
    if (type == Type::Int) {
        return intValue;
    }
    return type == Type::Double ? doubleValue : 0;
}

CefString V8ValueImpl::GetStringValue() {
    // Any non-string gives an empty string.
    return type == Type::String ? stringValue : CefString();
}

}  // namespace cefstub

using cefstub::V8ValueImpl;

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() {
    return new V8ValueImpl(V8ValueImpl::Type::Undefined);
}

CefRefPtr<CefV8Value> CefV8Value::CreateNull() {
    return new V8ValueImpl(V8ValueImpl::Type::Null);
}

CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) {
    // The value field is set after construction, as the constructor takes only the type.
    auto* v = new V8ValueImpl(V8ValueImpl::Type::Bool);
    v->boolValue = value;
    return v;
}

CefRefPtr<CefV8Value> CefV8Value::CreateInt(int value) {
    auto* v = new V8ValueImpl(V8ValueImpl::Type::Int);
    v->intValue = value;
    return v;
}

CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value) {
    auto* v = new V8ValueImpl(V8ValueImpl::Type::Double);
    v->doubleValue = value;
    return v;
}

CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value) {
    auto* v = new V8ValueImpl(V8ValueImpl::Type::String);
    v->stringValue = value;
    return v;
}
