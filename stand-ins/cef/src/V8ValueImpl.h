/*
 * A script value as a tagged record: type picks which of the value fields is meant, the others
 * stay at their defaults, and the Is and Get methods read only through type.
 */
#pragma once

#include "include/cef_v8.h"

namespace cefstub {

class V8ValueImpl : public CefV8Value {
public:
    enum class Type { Undefined, Null, Bool, Int, Double, String, Object };

    explicit V8ValueImpl(Type type) : type(type) {}

    // The global object, the receiver of a page's call of a global function.
    static CefRefPtr<CefV8Value> globalObject();

    bool IsValid() override { return true; }
    bool IsUndefined() override { return type == Type::Undefined; }
    bool IsNull() override { return type == Type::Null; }
    bool IsBool() override { return type == Type::Bool; }
    bool IsInt() override { return type == Type::Int; }
    // Every number is a double to script.
    bool IsDouble() override { return type == Type::Int || type == Type::Double; }
    bool IsString() override { return type == Type::String; }
    bool IsObject() override { return type == Type::Object; }
    // False for any non-Bool, so a string or number is never truthy here.
    bool GetBoolValue() override { return type == Type::Bool && boolValue; }
    int GetIntValue() override;
    double GetDoubleValue() override;
    CefString GetStringValue() override;

    // Fixed at construction; a value never changes type.
    const Type type;
    bool boolValue = false;
    int intValue = 0;
    double doubleValue = 0;
    CefString stringValue;

private:
    IMPLEMENT_REFCOUNTING(V8ValueImpl);
};

}  // namespace cefstub
