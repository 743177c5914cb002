#pragma once

#include <json/json.h>

#include <cstdlib>
#include <cstring>
#include <exception>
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

// Reads text into value; false when it does not parse. jsoncpp throws for a
// text nested deeper than its stack limit: such a text does not parse either,
// and value is left null.
inline bool read(const char* text, Json::Value& value) {
    if (!text) {
        return false;
    }
    try {
        Json::Reader reader;
        return reader.parse(text, value);
    } catch (const std::exception&) {
        value = Json::Value();
        return false;
    }
}

// The parsed text; null for a null pointer or a text that does not parse.
inline Json::Value parse(const char* text) {
    Json::Value value;
    if (!read(text, value)) {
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

// A number that does not fit a signed 64-bit integer reads as the fallback too.
inline Json::Int64 numberOf(const Json::Value& object, const char* key, Json::Int64 fallback = 0) {
    const Json::Value& value = object.isObject() ? object[key] : Json::Value::nullSingleton();
    return value.isInt64() ? value.asInt64() : fallback;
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
