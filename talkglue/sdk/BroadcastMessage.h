#pragma once

#include <json/json.h>

#include <cstdint>
#include <list>
#include <string>

namespace nim {

// One broadcast message of the service.
struct BroadcastMessage {
    std::string body;       // "body"
    std::int64_t time = 0;  // "time"
    std::int64_t id = 0;    // "id"
    std::string fromAccid;  // "from_accid"

    // Reads "body", "from_accid", "id" and "time" of an object.
    void ReadJson(const Json::Value& object);
};

// One broadcast from a text; false (record untouched) unless it is a JSON object.
bool ReadBroadcastMessage(const std::string& text, BroadcastMessage& message);
// One record per element of a JSON array text, in order; false (list untouched)
// when the text is no array.
bool ReadBroadcastList(const std::string& text, std::list<BroadcastMessage>& list);

}  // namespace nim
