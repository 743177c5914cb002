#include "sdk/JsonField.h"

#include <cmath>
#include <limits>

#include "sdk/JsonText.h"

namespace nim::detail {

namespace {

const Json::Value& nullValue() {
    static const Json::Value* none = new Json::Value;
    return *none;
}

// The number a value holds within [min, max], truncated toward zero, as
// jsoncpp's accessors read it; false for a value that holds no number (texts,
// arrays, objects, null), for one outside the range and for one that is not
// finite. Booleans read as 0 and 1. A real is compared before it is converted:
// converting one out of range is undefined.
template <class T>
bool inRange(const Json::Value& value, T& out) {
    using Limits = std::numeric_limits<T>;
    switch (value.type()) {
        case Json::intValue: {
            const Json::Int64 number = value.asInt64();
            if (Limits::is_signed ? number < static_cast<Json::Int64>(Limits::min()) ||
                                        number > static_cast<Json::Int64>(Limits::max())
                                  : number < 0 || static_cast<Json::UInt64>(number) >
                                                      static_cast<Json::UInt64>(Limits::max())) {
                return false;
            }
            out = static_cast<T>(number);
            return true;
        }
        case Json::uintValue: {
            const Json::UInt64 number = value.asUInt64();
            if (number > static_cast<Json::UInt64>(Limits::max())) {
                return false;
            }
            out = static_cast<T>(number);
            return true;
        }
        case Json::booleanValue:
            out = value.asBool() ? 1 : 0;
            return true;
        case Json::realValue: {
            const double real = value.asDouble();
            // The bounds as doubles: min is a power of two (or 0) and exact;
            // max + 1 is a power of two, exact where max itself is not.
            const double low = static_cast<double>(Limits::min());
            const double high = 2.0 * static_cast<double>(Limits::max() / 2 + 1);
            if (!(real >= low && real < high)) {
                return false;
            }
            out = static_cast<T>(real);
            return true;
        }
        default:
            return false;
    }
}

template <class T>
T number(const Json::Value& value) {
    T out = 0;
    return inRange(value, out) ? out : 0;
}

}  // namespace

const Json::Value& Member(const Json::Value& object, const char* key) {
    if (!object.isObject()) {
        return nullValue();
    }
    const Json::Value* found = object.find(key, key + std::char_traits<char>::length(key));
    return found ? *found : nullValue();
}

bool HasMember(const Json::Value& object, const char* key) {
    return object.isObject() && object.isMember(key);
}

std::string AsText(const Json::Value& value) {
    switch (value.type()) {
        case Json::nullValue:
            return std::string();
        case Json::arrayValue:
        case Json::objectValue:
            return WriteJsonCompact(value);
        default:
            return value.asString();
    }
}

bool AsBool(const Json::Value& value) {
    if (value.isBool()) {
        return value.asBool();
    }
    std::int64_t number = 0;
    return inRange(value, number) && number != 0;
}

double AsReal(const Json::Value& value) {
    if (value.isNumeric() || value.isBool()) {
        return value.asDouble();
    }
    return 0.0;
}

std::int32_t AsInt32(const Json::Value& value) {
    return number<std::int32_t>(value);
}

std::int64_t AsInt64(const Json::Value& value) {
    return number<std::int64_t>(value);
}

std::uint32_t AsUInt32(const Json::Value& value) {
    return number<std::uint32_t>(value);
}

std::uint64_t AsUInt64(const Json::Value& value) {
    return number<std::uint64_t>(value);
}

}  // namespace nim::detail
