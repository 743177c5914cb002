#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

namespace nim_chatroom {

// The description of a room.
struct ChatRoomInfo {
    std::int64_t id = 0;
    std::string name;
    std::string announcement;
    std::string broadcast_url;
    std::string creator_id;
    int valid_flag = 0;
    std::string ext;
    int online_count = 0;
    int mute_all = 0;
    int queuelevel = 1;

    // Every member is read; an absent one reads as 0 or "".
    void FromJson(const Json::Value& value);
    std::string ToJson() const;
};

}  // namespace nim_chatroom
