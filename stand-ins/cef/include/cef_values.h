#pragma once

#include <cstddef>

#include "include/cef_base.h"

// A list of values; setting an index past the end grows the list.
class CefListValue : public virtual CefBase {
public:
    static CefRefPtr<CefListValue> Create();

    virtual bool IsValid() = 0;
    virtual bool IsReadOnly() = 0;
    virtual CefRefPtr<CefListValue> Copy() = 0;
    virtual bool SetSize(std::size_t size) = 0;
    virtual std::size_t GetSize() = 0;
    virtual bool Clear() = 0;
    virtual CefValueType GetType(std::size_t index) = 0;
    // Getters answer false, 0 or empty for an index of another type.
    virtual bool GetBool(std::size_t index) = 0;
    virtual int GetInt(std::size_t index) = 0;
    virtual double GetDouble(std::size_t index) = 0;
    virtual CefString GetString(std::size_t index) = 0;
    virtual bool SetNull(std::size_t index) = 0;
    virtual bool SetBool(std::size_t index, bool value) = 0;
    virtual bool SetInt(std::size_t index, int value) = 0;
    virtual bool SetDouble(std::size_t index, double value) = 0;
    virtual bool SetString(std::size_t index, const CefString& value) = 0;
};
