/*
 * An in-memory list value that is always valid and never read-only, with its entries kept in one
 * vector in list order.
 */
#pragma once

#include <vector>

#include "include/cef_values.h"

namespace cefstub {

class ListValueImpl : public CefListValue {
public:
    bool IsValid() override { return true; }
    bool IsReadOnly() override { return false; }
    CefRefPtr<CefListValue> Copy() override;
    bool SetSize(std::size_t size) override;
    std::size_t GetSize() override { return entries.size(); }
    bool Clear() override;
    CefValueType GetType(std::size_t index) override;
    bool GetBool(std::size_t index) override;
    int GetInt(std::size_t index) override;
    double GetDouble(std::size_t index) override;
    CefString GetString(std::size_t index) override;
    bool SetNull(std::size_t index) override;
    bool SetBool(std::size_t index, bool value) override;
    bool SetInt(std::size_t index, int value) override;
    bool SetDouble(std::size_t index, double value) override;
    bool SetString(std::size_t index, const CefString& value) override;

private:
    // Holds a field for each kind. Only the field that matches type is read, and slot resets the
    // others to their defaults on each set.
    struct Entry {
        CefValueType type = VTYPE_NULL;
        bool boolValue = false;
        int intValue = 0;
        double doubleValue = 0;
        CefString stringValue;
    };

    Entry* at(std::size_t index);
    // at only looks up; slot grows the list and resets the entry for writing.
    Entry& slot(std::size_t index);

    std::vector<Entry> entries;

    IMPLEMENT_REFCOUNTING(ListValueImpl);
};

}  // namespace cefstub
