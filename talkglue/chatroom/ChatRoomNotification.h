#pragma once

#include <json/json.h>

#include <cstdint>
#include <list>
#include <string>

namespace nim_chatroom {

// An event of a room: its type in id, its details from the member "data".
struct ChatRoomNotification {
    int id = 0;
    std::string ext;
    std::string operator_;
    std::string opeNick;
    std::list<std::string> tarNick;
    std::list<std::string> target;
    std::int64_t muteDuration = 0;
    bool muted = false;
    bool tempMuted = false;
    std::string queueChange;

    // Reads {"id": n, "data": {...}}; the mute and queue members only for the
    // types that carry them.
    void FromJson(const Json::Value& value);
    // A flat object; tarNick and target only when not empty.
    std::string ToJsonText() const;
};

}  // namespace nim_chatroom
