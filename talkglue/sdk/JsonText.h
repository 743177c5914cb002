#pragma once

#include <json/json.h>

#include <list>
#include <string>

// JSON texts exchanged with the IM runtime: one line, no spaces, no line feed at
// the end, members in ascending key order (as jsoncpp keeps them).
namespace nim {

std::string WriteJsonCompact(const Json::Value& value);
// A null value for an empty text; otherwise whatever parses (the result is ignored).
Json::Value ParseJsonText(const std::string& text);
bool ParseJsonValue(const std::string& text, Json::Value& value);
bool JsonArrayTextToStringList(const std::string& text, std::list<std::string>& out);
bool JsonArrayToStringList(const Json::Value& value, std::list<std::string>& out);
bool StringListToJsonText(const std::list<std::string>& list, std::string& out);

}  // namespace nim
