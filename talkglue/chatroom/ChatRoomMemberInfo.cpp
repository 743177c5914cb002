/*
 * Reads a room member from the runtime's JSON and writes it back with the same member names.
 * FromJson merges: each field is read only when its key is present, so a partial update can be
 * laid over a record filled earlier. ToJson always writes all of them.
 */
#include "chatroom/ChatRoomMemberInfo.h"

#include "chatroom/ChatRoomJson.h"
#include "chatroom/JsonRead.h"

namespace nim_chatroom {

using namespace detail;

void ChatRoomMemberInfo::FromJson(const Json::Value& value) {
    // Has tests presence only; a present member of the wrong kind or out of range still overwrites
    // the field with 0 or "".
    if (Has(value, "room_id")) {
        room_id = UInt64(value, "room_id");
    }
    if (Has(value, "account_id")) {
        account_id = Text(value, "account_id");
    }
    if (Has(value, "type")) {
        type = Int(value, "type");
    }
    if (Has(value, "level")) {
        level = Int(value, "level");
    }
    if (Has(value, "nick")) {
        nick = Text(value, "nick");
    }
    if (Has(value, "avatar")) {
        avatar = Text(value, "avatar");
    }
    if (Has(value, "ext")) {
        ext = Text(value, "ext");
    }
    if (Has(value, "online_state")) {
        online_state = Int(value, "online_state");
    }
    if (Has(value, "guest_flag")) {
        guest_flag = Int(value, "guest_flag");
    }
    if (Has(value, "enter_timetag")) {
        enter_timetag = UInt64(value, "enter_timetag");
    }
    if (Has(value, "is_blacklist")) {
        // The flags are set only for exactly 1; any other number, or a non-number, clears them.
        // For example, "is_blacklist": 2 gives false.
        is_blacklist = Int(value, "is_blacklist") == 1;
    }
    if (Has(value, "is_muted")) {
        is_muted = Int(value, "is_muted") == 1;
    }
    if (Has(value, "valid")) {
        valid = Int(value, "valid") == 1;
    }
    if (Has(value, "update_timetag")) {
        update_timetag = UInt64(value, "update_timetag");
    }
    if (Has(value, "temp_mute")) {
        temp_mute = Int(value, "temp_mute") == 1;
    }
    if (Has(value, "temp_mute_rest_duration")) {
        // Read signed, unlike the time tags, so a negative rest duration keeps its value.
        temp_mute_rest_duration = Int64(value, "temp_mute_rest_duration");
    }
}

std::string ChatRoomMemberInfo::ToJson() const {
    Json::Value value;
    // Written as signed 64-bit; reading it back goes through UInt64, which turns a negative value
    // into 0.
    value["room_id"] = Json::Int64(room_id);
    value["account_id"] = account_id;
    value["type"] = type;
    value["level"] = level;
    value["nick"] = nick;
    value["avatar"] = avatar;
    value["ext"] = ext;
    value["online_state"] = online_state;
    value["guest_flag"] = guest_flag;
    value["enter_timetag"] = Json::Int64(enter_timetag);
    // Flags go out as 0 or 1 to match the == 1 test on the reading side.
    value["is_blacklist"] = is_blacklist ? 1 : 0;
    value["is_muted"] = is_muted ? 1 : 0;
    value["valid"] = valid ? 1 : 0;
    value["update_timetag"] = Json::Int64(update_timetag);
    value["temp_mute"] = temp_mute ? 1 : 0;
    value["temp_mute_rest_duration"] = Json::Int64(temp_mute_rest_duration);
    return WriteJsonCompact(value);
}

}  // namespace nim_chatroom
