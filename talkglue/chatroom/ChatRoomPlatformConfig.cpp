/*
 * Adds the platform settings to the caller's JSON object under "platform_config_token", keeping
 * value's other members.
 */
#include "chatroom/ChatRoomPlatformConfig.h"

namespace nim_chatroom {

bool ChatRoomPlatformConfig::ToJson(Json::Value& value) const {
    Json::Value& token = value["platform_config_token"];
    // With no servers, "nt_server" is left out; the call always returns true.
    for (const auto& server : nt_server) {
        token["nt_server"].append(server);
    }
    token["is_upload_statistics_data"] = is_upload_statistics_data;
    return true;
}

}  // namespace nim_chatroom
