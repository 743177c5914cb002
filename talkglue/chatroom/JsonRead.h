#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

// Member readers for the records of the chat-room half. The runtime's texts
// arrive on its threads, where an exception would end the process, so a member
// of the wrong kind or out of range reads as 0 or "" instead of throwing, and
// a value that is not an object has no members.
namespace nim_chatroom::detail {

// The member key of value, or null when value is not an object.
const Json::Value& Member(const Json::Value& value, const char* key);
bool Has(const Json::Value& value, const char* key);

std::string Text(const Json::Value& value);
int Int(const Json::Value& value);
// Unsigned 32-bit, kept in an int.
int UInt(const Json::Value& value);
std::int64_t Int64(const Json::Value& value);
// Unsigned 64-bit, kept in an int64.
std::int64_t UInt64(const Json::Value& value);

inline std::string Text(const Json::Value& value, const char* key) {
    return Text(Member(value, key));
}
inline int Int(const Json::Value& value, const char* key) {
    return Int(Member(value, key));
}
inline int UInt(const Json::Value& value, const char* key) {
    return UInt(Member(value, key));
}
inline std::int64_t Int64(const Json::Value& value, const char* key) {
    return Int64(Member(value, key));
}
inline std::int64_t UInt64(const Json::Value& value, const char* key) {
    return UInt64(Member(value, key));
}

}  // namespace nim_chatroom::detail
