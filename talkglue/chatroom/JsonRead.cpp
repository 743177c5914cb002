#include "chatroom/JsonRead.h"

#include "sdk/JsonField.h"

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

// The numbers follow the IM half's rule: within the field's range as read,
// 0 outside it.
int Int(const Json::Value& value) {
    return nim::detail::AsInt32(value);
}

int UInt(const Json::Value& value) {
    return static_cast<int>(nim::detail::AsUInt32(value));
}

std::int64_t Int64(const Json::Value& value) {
    return nim::detail::AsInt64(value);
}

std::int64_t UInt64(const Json::Value& value) {
    return static_cast<std::int64_t>(nim::detail::AsUInt64(value));
}

}  // namespace nim_chatroom::detail
