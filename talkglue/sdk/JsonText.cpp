#include "sdk/JsonText.h"

#include <exception>

#include "sdk/JsonField.h"

namespace nim {

namespace {

// jsoncpp's reader throws when a text nests deeper than its stack limit (and
// std::bad_alloc when a text is too large to hold). These texts come from the
// runtime and from peers, and an exception on the runtime's thread would end
// the process: such a text reads as one that does not parse, a null value.
bool readJson(const std::string& text, Json::Value& value) {
    try {
        Json::Reader reader;
        return reader.parse(text, value, true);
    } catch (const std::exception&) {
        value = Json::Value();
        return false;
    }
}

}  // namespace

std::string WriteJsonCompact(const Json::Value& value) {
    Json::FastWriter writer;
    std::string text = writer.write(value);
    // FastWriter ends its text with a line feed; the runtime's texts have none.
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

Json::Value ParseJsonText(const std::string& text) {
    Json::Value value;
    if (!text.empty()) {
        readJson(text, value);
    }
    return value;
}

bool ParseJsonValue(const std::string& text, Json::Value& value) {
    return readJson(text, value);
}

bool JsonArrayTextToStringList(const std::string& text, std::list<std::string>& out) {
    Json::Value value;
    if (!ParseJsonValue(text, value)) {
        return false;
    }
    return JsonArrayToStringList(value, out);
}

bool JsonArrayToStringList(const Json::Value& value, std::list<std::string>& out) {
    if (!value.isArray()) {
        return false;
    }
    // An element that is no text must not throw on a runtime thread: numbers
    // and booleans come as written, arrays and objects as their JSON text.
    for (const auto& item : value) {
        out.push_back(detail::AsText(item));
    }
    return true;
}

bool StringListToJsonText(const std::list<std::string>& list, std::string& out) {
    Json::Value value;
    for (const auto& item : list) {
        value.append(item);
    }
    out = WriteJsonCompact(value);
    return true;
}

}  // namespace nim
