/*
 * Writes one member-attribute change as compact JSON; opt goes out as a JSON boolean, true for
 * setting.
 */
#include "chatroom/ChatRoomMemberAttributeUpdate.h"

#include "chatroom/ChatRoomJson.h"

namespace nim_chatroom {

std::string ChatRoomMemberAttributeUpdate::ToJsonText() const {
    Json::Value value;
    value["account_id"] = account_id;
    value["attribute"] = attribute;
    value["opt"] = opt;
    value["notify_ext"] = notify_ext;
    return WriteJsonCompact(value);
}

}  // namespace nim_chatroom
