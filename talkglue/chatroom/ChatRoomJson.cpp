#include "chatroom/ChatRoomJson.h"

#include "sdk/JsonText.h"

// The chat-room half names its own JSON functions; the rules are the IM
// half's, so they are served by the same code.
namespace nim_chatroom {

std::string WriteJsonCompact(const Json::Value& value) {
    return nim::WriteJsonCompact(value);
}

Json::Value ParseJsonText(const std::string& text) {
    return nim::ParseJsonText(text);
}

bool ParseJsonValue(const std::string& text, Json::Value& value) {
    return nim::ParseJsonValue(text, value);
}

bool JsonArrayTextToStringList(const std::string& text, std::list<std::string>& out) {
    return nim::JsonArrayTextToStringList(text, out);
}

bool JsonArrayToStringList(const Json::Value& value, std::list<std::string>& out) {
    return nim::JsonArrayToStringList(value, out);
}

bool StringListToJsonText(const std::list<std::string>& list, std::string& out) {
    return nim::StringListToJsonText(list, out);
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
