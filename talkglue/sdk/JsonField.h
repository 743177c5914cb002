#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

#include "sdk/Convert.h"
#include "sdk/JsonText.h"

// Readers of single members of the runtime's JSON objects. jsoncpp raises an
// exception when a member is read from something that is not an object, or a
// number is read from a text, an array or an object; on the runtime's callback
// threads that would end the process. These readers never raise: a member that
// is absent or of the wrong kind reads as 0, false or "".
namespace nim::detail {

// The member of an object; null when the value is no object or lacks the key.
const Json::Value& Member(const Json::Value& object, const char* key);
bool HasMember(const Json::Value& object, const char* key);

// A text; numbers and booleans as jsoncpp writes them, arrays and objects as
// their compact JSON text.
std::string AsText(const Json::Value& value);
bool AsBool(const Json::Value& value);
double AsReal(const Json::Value& value);
// Integer readers, one rule for every width and for both bindings: a number
// within the field's range reads as itself (a real truncated toward zero, a
// boolean as 0 or 1); one outside it (a negative number for the unsigned
// readers), one that is not finite, and anything that is no number read as 0.
std::int32_t AsInt32(const Json::Value& value);
std::int64_t AsInt64(const Json::Value& value);
std::uint32_t AsUInt32(const Json::Value& value);
std::uint64_t AsUInt64(const Json::Value& value);

// A record read from a runtime text: filled by Record::FromJsonValue when the
// text parses as an object, its defaults otherwise.
template <class Record>
Record ReadRecord(const char* json) {
    Record record;
    Json::Value value;
    if (ParseJsonValue(SafeString(json), value) && value.isObject()) {
        record.FromJsonValue(value);
    }
    return record;
}

}  // namespace nim::detail
