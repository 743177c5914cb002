#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

namespace nim_chatroom {

// One member of a room.
struct ChatRoomMemberInfo {
    std::int64_t room_id = 0;
    std::string account_id;
    int type = -2;
    int level = 0;
    std::string nick;
    std::string avatar;
    std::string ext;
    int online_state = 0;
    int guest_flag = 1;
    std::int64_t enter_timetag = 0;
    bool is_blacklist = false;
    bool is_muted = false;
    bool valid = false;
    std::int64_t update_timetag = 0;
    bool temp_mute = false;
    std::int64_t temp_mute_rest_duration = 0;

    // Reads only the members that are present; the others keep their values.
    void FromJson(const Json::Value& value);
    // All sixteen members; the flags as the integers 0 and 1.
    std::string ToJson() const;
};

}  // namespace nim_chatroom
