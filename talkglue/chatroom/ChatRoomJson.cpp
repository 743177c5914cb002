#include "chatroom/ChatRoomJson.h"

#include "chatroom/JsonRead.h"

namespace nim_chatroom {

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
    Json::Reader reader;
    reader.parse(text, value, true);
    return value;
}

bool ParseJsonValue(const std::string& text, Json::Value& value) {
    Json::Reader reader;
    return reader.parse(text, value, true);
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
    for (const auto& item : value) {
        // An element that is itself an object or array is kept as its own text.
        out.push_back(item.isObject() || item.isArray() ? WriteJsonCompact(item)
                                                        : detail::Text(item));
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

bool StringMapToJsonText(const std::map<std::string, std::string>& map, std::string& out) {
    Json::Value value;
    for (const auto& [key, text] : map) {
        Json::Value element;
        element["key"] = key;
        element["value"] = text;
        value.append(element);
    }
    out = WriteJsonCompact(value);
    return true;
}

}  // namespace nim_chatroom
