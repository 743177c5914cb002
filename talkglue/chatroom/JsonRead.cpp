#include "chatroom/JsonRead.h"

namespace nim_chatroom::detail {

namespace {

const Json::Value& nullValue() {
    static const Json::Value null;
    return null;
}

// jsoncpp throws for a kind or range it cannot convert; that reads as nothing.
template <class T, class Read>
T convert(const Json::Value& value, Read read) {
    if (value.isNull() || value.isArray() || value.isObject()) {
        return T();
    }
    try {
        return static_cast<T>(read(value));
    } catch (const Json::Exception&) {
        return T();
    }
}

}  // namespace

const Json::Value& Member(const Json::Value& value, const char* key) {
    if (!value.isObject()) {
        return nullValue();
    }
    const Json::Value* member = value.find(key, key + std::char_traits<char>::length(key));
    return member ? *member : nullValue();
}

bool Has(const Json::Value& value, const char* key) {
    return value.isObject() && value.isMember(key);
}

std::string Text(const Json::Value& value) {
    return convert<std::string>(value, [](const Json::Value& v) { return v.asString(); });
}

int Int(const Json::Value& value) {
    return convert<int>(value, [](const Json::Value& v) { return v.asInt(); });
}

int UInt(const Json::Value& value) {
    return convert<int>(value, [](const Json::Value& v) { return v.asUInt(); });
}

std::int64_t Int64(const Json::Value& value) {
    return convert<std::int64_t>(value, [](const Json::Value& v) { return v.asInt64(); });
}

std::int64_t UInt64(const Json::Value& value) {
    return convert<std::int64_t>(value, [](const Json::Value& v) { return v.asUInt64(); });
}

}  // namespace nim_chatroom::detail
