#pragma once

#include <json/json.h>

#include <cstdlib>
#include <cstring>
#include <string>

// JSON helpers shared by the stand-in runtimes' function families. They never
// throw: the callers run on the runtime's thread.
namespace standin {

// One line, no line feed at the end, as the real runtime writes its texts.
inline std::string compact(const Json::Value& value) {
    Json::FastWriter writer;
    std::string text = writer.write(value);
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// The parsed text; null for a null pointer or a text that does not parse.
inline Json::Value parse(const char* text) {
    Json::Value value;
    Json::Reader reader;
    if (!text || !reader.parse(text, value)) {
        return Json::Value();
    }
    return value;
}

// A member's text or integer; the fallback when it is absent or of another kind.
inline std::string textOf(const Json::Value& object, const char* key,
                          const std::string& fallback = std::string()) {
    const Json::Value& value = object.isObject() ? object[key] : Json::Value::nullSingleton();
    return value.isString() ? value.asString() : fallback;
}

inline Json::Int64 numberOf(const Json::Value& object, const char* key, Json::Int64 fallback = 0) {
    const Json::Value& value = object.isObject() ? object[key] : Json::Value::nullSingleton();
    return value.isIntegral() ? value.asInt64() : fallback;
}

// A copy of text in a buffer of its own, for the caller to give back with
// nimctl_free.
inline char* handOut(const std::string& text) {
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out) {
        std::memcpy(out, text.c_str(), text.size() + 1);
    }
    return out;
}

inline std::string safe(const char* text) {
    return text ? text : "";
}

}  // namespace standin
