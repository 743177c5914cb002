#pragma once

#include <json/json.h>

#include <string>

namespace nim_chatroom {

// What the caller tells the room about itself on entering ("nick", "avatar",
// "ext", "notify_ext" and the like): one JSON object of the members it sets.
struct ChatRoomEnterInfo {
    Json::Value values;

    void Set(const std::string& key, const Json::Value& value) { values[key] = value; }
    // "" when no member is set, else the object's compact text.
    std::string ToJsonText() const;
};

}  // namespace nim_chatroom
