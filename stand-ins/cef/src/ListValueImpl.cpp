/*
 * A growable list of typed entries: a setter at any index grows the list with null entries as
 * needed, and a getter returns a value only from an entry of the asked type, else zero, false or
 * an empty string.
 */
#include "ListValueImpl.h"

namespace cefstub {

// The copy has its own vector, so later sets on either list do not show in the other.
CefRefPtr<CefListValue> ListValueImpl::Copy() {
    auto* copy = new ListValueImpl;
    copy->entries = entries;
    return copy;
}

bool ListValueImpl::SetSize(std::size_t size) {
    entries.resize(size);
    return true;
}

bool ListValueImpl::Clear() {
    entries.clear();
    return true;
}

// Null past the end, so reads never grow the list.
ListValueImpl::Entry* ListValueImpl::at(std::size_t index) {
    return index < entries.size() ? &entries[index] : nullptr;
}

// Writing past the end grows the list; for example, setting index 5 in an empty list leaves
// entries 0 to 4 null. The entry is then reset, so no field of an earlier type survives.
ListValueImpl::Entry& ListValueImpl::slot(std::size_t index) {
    if (index >= entries.size()) {
        entries.resize(index + 1);
    }
    entries[index] = Entry();
    return entries[index];
}

CefValueType ListValueImpl::GetType(std::size_t index) {
    const Entry* entry = at(index);
    return entry ? entry->type : VTYPE_INVALID;
}

bool ListValueImpl::GetBool(std::size_t index) {
    const Entry* entry = at(index);
    // False alike for a false entry and for a missing or non-bool one.
    return entry && entry->type == VTYPE_BOOL && entry->boolValue;
}

int ListValueImpl::GetInt(std::size_t index) {
    const Entry* entry = at(index);
    return entry && entry->type == VTYPE_INT ? entry->intValue : 0;
}

double ListValueImpl::GetDouble(std::size_t index) {
    const Entry* entry = at(index);
    if (!entry) {
        return 0;
    }
    // An int entry also reads as a double: SetInt(0, 3) then GetDouble(0) gives 3.0.
    if (entry->type == VTYPE_INT) {
        return entry->intValue;
    }
    return entry->type == VTYPE_DOUBLE ? entry->doubleValue : 0;
}

CefString ListValueImpl::GetString(std::size_t index) {
    const Entry* entry = at(index);
    return entry && entry->type == VTYPE_STRING ? entry->stringValue : CefString();
}

bool ListValueImpl::SetNull(std::size_t index) {
    slot(index).type = VTYPE_NULL;
    return true;
}

bool ListValueImpl::SetBool(std::size_t index, bool value) {
    Entry& entry = slot(index);
    entry.type = VTYPE_BOOL;
    entry.boolValue = value;
    return true;
}

bool ListValueImpl::SetInt(std::size_t index, int value) {
    Entry& entry = slot(index);
    entry.type = VTYPE_INT;
    entry.intValue = value;
    return true;
}

bool ListValueImpl::SetDouble(std::size_t index, double value) {
    Entry& entry = slot(index);
    entry.type = VTYPE_DOUBLE;
    entry.doubleValue = value;
    return true;
}

bool ListValueImpl::SetString(std::size_t index, const CefString& value) {
    Entry& entry = slot(index);
    entry.type = VTYPE_STRING;
    entry.stringValue = value;
    return true;
}

}  // namespace cefstub

CefRefPtr<CefListValue> CefListValue::Create() {
    return new cefstub::ListValueImpl;
}
