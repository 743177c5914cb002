/*
 * Reads a room's description from the runtime's JSON and writes it back out as compact text, with
 * the same member names both ways.
 */
#include "chatroom/ChatRoomInfo.h"

#include "chatroom/ChatRoomJson.h"
#include "chatroom/JsonRead.h"

namespace nim_chatroom {

using namespace detail;

void ChatRoomInfo::FromJson(const Json::Value& value) {
    // Read as unsigned 64-bit and kept signed; a negative or non-numeric id reads as 0.
    id = UInt64(value, "id");
    name = Text(value, "name");
    announcement = Text(value, "announcement");
    broadcast_url = Text(value, "broadcast_url");
    creator_id = Text(value, "creator_id");
    valid_flag = UInt(value, "valid_flag");
    ext = Text(value, "ext");
    online_count = UInt(value, "online_count");
    mute_all = UInt(value, "mute_all");
    // Every member is overwritten; an absent queuelevel reads as 0, not the default 1.
    queuelevel = Int(value, "queuelevel");
}

std::string ChatRoomInfo::ToJson() const {
    Json::Value value;
    // Json::Int64 selects the 64-bit value so the id keeps its full range.
    value["id"] = Json::Int64(id);
    value["name"] = name;
    value["announcement"] = announcement;
    value["broadcast_url"] = broadcast_url;
    value["creator_id"] = creator_id;
    value["valid_flag"] = valid_flag;
    value["ext"] = ext;
    value["online_count"] = online_count;
    value["mute_all"] = mute_all;
    value["queuelevel"] = queuelevel;
    return WriteJsonCompact(value);
}

}  // namespace nim_chatroom
