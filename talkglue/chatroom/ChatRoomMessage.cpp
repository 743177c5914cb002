/*
 * Reads a room message from the runtime's JSON and writes it back. Its options sit flat in the
 * same object, beside the message members, rather than nested.
 */
#include "chatroom/ChatRoomMessage.h"

#include "chatroom/ChatRoomJson.h"
#include "chatroom/JsonRead.h"

namespace nim_chatroom {

using namespace detail;

void ChatRoomMessage::FromJson(const Json::Value& value) {
    room_id = UInt64(value, "room_id");
    from_id = Text(value, "from_id");
    time = UInt64(value, "time");
    from_client_type = UInt(value, "from_client_type");
    from_nick = Text(value, "from_nick");
    from_avator = Text(value, "from_avator");
    from_ext = Text(value, "from_ext");
    msg_type = UInt(value, "msg_type");
    msg_attach = Text(value, "msg_attach");
    client_msg_id = Text(value, "client_msg_id");
    local_res_path = Text(value, "local_res_path");
    res_id = Text(value, "res_id");
    body = Text(value, "body");
    // The options read from this same object, so "ext" is the options' member and is separate from
    // the message's "from_ext".
    options.FromJson(value);
}

std::string ChatRoomMessage::ToJsonText() const {
    Json::Value value;
    value["msg_type"] = msg_type;
    value["msg_attach"] = msg_attach;
    value["client_msg_id"] = client_msg_id;
    value["local_res_path"] = local_res_path;
    value["res_id"] = res_id;
    value["body"] = body;
    value["room_id"] = Json::Int64(room_id);
    value["from_id"] = from_id;
    value["time"] = Json::Int64(time);
    value["from_client_type"] = from_client_type;
    value["from_nick"] = from_nick;
    value["from_avator"] = from_avator;
    value["from_ext"] = from_ext;
    // The options go into this same object, but high_priority_flag is not among them. Reading this
    // text back therefore gives it 0.
    options.ToJson(value);
    return WriteJsonCompact(value);
}

}  // namespace nim_chatroom
