/*
 * Writes a members query as compact JSON; offset goes out as 64-bit so large offsets keep their
 * value.
 */
#include "chatroom/ChatRoomMembersQuery.h"

#include "chatroom/ChatRoomJson.h"

namespace nim_chatroom {

std::string ChatRoomMembersQuery::ToJsonText() const {
    Json::Value value;
    value["type"] = type;
    value["offset"] = Json::Int64(offset);
    value["limit"] = limit;
    return WriteJsonCompact(value);
}

}  // namespace nim_chatroom
