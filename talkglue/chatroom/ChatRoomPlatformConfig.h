#pragma once

#include <json/json.h>

#include <list>
#include <string>

namespace nim_chatroom {

// Settings of the chat-room runtime's platform: the servers and whether usage
// statistics are uploaded.
struct ChatRoomPlatformConfig {
    std::list<std::string> nt_server;
    bool is_upload_statistics_data = false;

    // Writes both inside the object "platform_config_token" of value.
    bool ToJson(Json::Value& value) const;
};

}  // namespace nim_chatroom
