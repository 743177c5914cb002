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

// The value as a signed 64-bit integer, when it is a number or a boolean.
bool integral(const Json::Value& value, std::int64_t& out) {
    switch (value.type()) {
        case Json::intValue:
            out = value.asInt64();
            return true;
        case Json::uintValue:
            out = static_cast<std::int64_t>(value.asUInt64());
            return true;
        case Json::booleanValue:
            out = value.asBool() ? 1 : 0;
            return true;
        case Json::realValue: {
            const double real = value.asDouble();
            if (std::isfinite(real) && real >= -9.2e18 && real <= 9.2e18) {
                out = static_cast<std::int64_t>(real);
                return true;
            }
            return false;
        }
        default:
            return false;
    }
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
    std::int64_t number = 0;
    if (value.isBool()) {
        return value.asBool();
    }
    return integral(value, number) && number != 0;
}

double AsReal(const Json::Value& value) {
    if (value.isNumeric() || value.isBool()) {
        return value.asDouble();
    }
    return 0.0;
}

std::int32_t AsInt32(const Json::Value& value) {
    std::int64_t number = 0;
    if (!integral(value, number)) {
        return 0;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
}

std::int64_t AsInt64(const Json::Value& value) {
    std::int64_t number = 0;
    return integral(value, number) ? number : 0;
}

std::uint32_t AsUInt32(const Json::Value& value) {
    if (value.isUInt64()) {
        return static_cast<std::uint32_t>(value.asUInt64());
    }
    std::int64_t number = 0;
    if (!integral(value, number) || number < 0) {
        return 0;
    }
    return static_cast<std::uint32_t>(number);
}

std::uint64_t AsUInt64(const Json::Value& value) {
    if (value.isUInt64()) {
        return value.asUInt64();
    }
    std::int64_t number = 0;
    if (!integral(value, number) || number < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(number);
}

}  // namespace nim::detail
