#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

#include "chatroom/ChatRoomMessageOptions.h"

namespace nim_chatroom {

// A room message.
struct ChatRoomMessage {
    std::int64_t room_id = -1;
    std::string from_id;
    std::int64_t time = 0;
    int from_client_type = 0;
    std::string from_nick;
    std::string from_avator;
    std::string from_ext;
    int msg_type = 0;
    std::string msg_attach;
    std::string client_msg_id;
    std::string body;
    ChatRoomMessageOptions options;
    std::string local_res_path;
    std::string res_id;

    // Every member and the options; an absent member reads as 0 or "", so a
    // text without "room_id" gives room 0.
    void FromJson(const Json::Value& value);
    std::string ToJsonText() const;
};

}  // namespace nim_chatroom
