/*
 * Turns the settings of an anonymous enter into the one-line JSON text the runtime takes.
 */
#include "chatroom/ChatRoomAnonymousEnterInfo.h"

#include "chatroom/ChatRoomJson.h"

namespace nim_chatroom {

std::string ChatRoomAnonymousEnterInfo::ToJsonText() const {
    std::string addresses;
    // With no addresses the list text is "null", and "address" then holds that text as a string.
    StringListToJsonText(address, addresses);
    Json::Value value;
    value["address"] = addresses;
    value["app_data_path"] = app_data_path;
    value["log_level"] = log_level;
    value["app_key"] = app_key;
    // random_id goes out as the integer 1 or 0, not as a JSON boolean.
    value["random_id"] = random_id ? 1 : 0;
    return WriteJsonCompact(value);
}

}  // namespace nim_chatroom
