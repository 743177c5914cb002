#pragma once

#include <json/json.h>

#include <list>
#include <map>
#include <string>

// JSON texts of the chat-room half: one line, no spaces, no line feed at the
// end, members in ascending key order (as jsoncpp keeps them).
namespace nim_chatroom {

std::string WriteJsonCompact(const Json::Value& value);
// Whatever parses (comments collected); the parse result is ignored.
Json::Value ParseJsonText(const std::string& text);
bool ParseJsonValue(const std::string& text, Json::Value& value);
// Append each element, in order, as text; false when the input is not an array.
bool JsonArrayTextToStringList(const std::string& text, std::list<std::string>& out);
bool JsonArrayToStringList(const Json::Value& value, std::list<std::string>& out);
// An array of the texts, written compact; no texts leave the value null ("null").
bool StringListToJsonText(const std::list<std::string>& list, std::string& out);
// An array of {"key","value"} objects in key order; no entries give "null".
bool StringMapToJsonText(const std::map<std::string, std::string>& map, std::string& out);

}  // namespace nim_chatroom
