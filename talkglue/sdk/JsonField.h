#pragma once

#include <json/json.h>

#include <cstdint>
#include <limits>
#include <string>

#include "sdk/Convert.h"
#include "sdk/JsonText.h"

// Readers of single JSON values in the runtime's texts. A member that is absent
// reads as 0, false or ""; so does one of a type that cannot be converted, so
// that a malformed text never throws on the runtime's callback thread.
namespace nim::detail {

inline int JsonInt(const Json::Value& value) {
    return value.isConvertibleTo(Json::intValue) ? value.asInt() : 0;
}

inline std::int64_t JsonInt64(const Json::Value& value) {
    if (value.isInt64()) {
        return value.asInt64();
    }
    if (value.isDouble() && value.asDouble() >= double(std::numeric_limits<std::int64_t>::min()) &&
        value.asDouble() < double(std::numeric_limits<std::int64_t>::max())) {
        return static_cast<std::int64_t>(value.asDouble());
    }
    return value.isBool() ? value.asBool() : 0;
}

inline bool JsonBool(const Json::Value& value) {
    return value.isConvertibleTo(Json::booleanValue) && value.asBool();
}

inline std::string JsonString(const Json::Value& value) {
    return value.isConvertibleTo(Json::stringValue) ? value.asString() : std::string();
}

// A member of an object, null when absent or when the value is no object.
inline const Json::Value& Member(const Json::Value& object, const char* key) {
    static const Json::Value null;
    if (!object.isObject()) {
        return null;
    }
    const Json::Value* found = object.find(key, key + std::char_traits<char>::length(key));
    return found ? *found : null;
}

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
