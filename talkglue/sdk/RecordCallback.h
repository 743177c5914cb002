#pragma once

#include "sdk/CallPattern.h"
#include "sdk/JsonField.h"

namespace nim::detail {

// The C callback of every request and registration whose runtime callback is
// (JSON text, user data) and whose user function takes one record.
template <Copy C, class F, class Record>
void RecordCallback(const char* json, const void* userData) {
    Run<C, F>(userData, ReadRecord<Record>(json));
}

}  // namespace nim::detail
