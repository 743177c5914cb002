/*
 * Reads a room event from {"id", "data"} and writes it back as one flat object. Which mute and
 * queue details are read depends on the event's id.
 */
#include "chatroom/ChatRoomNotification.h"

#include "chatroom/ChatRoomJson.h"
#include "chatroom/JsonRead.h"

namespace nim_chatroom {

using namespace detail;

void ChatRoomNotification::FromJson(const Json::Value& value) {
    id = UInt(value, "id");
    // A missing or non-object "data" reads as null, so every detail then reads as 0, "" or an
    // empty list.
    const Json::Value& data = Member(value, "data");
    ext = Text(data, "ext");
    operator_ = Text(data, "operator");
    opeNick = Text(data, "opeNick");
    // Cleared first because JsonArrayToStringList appends to what the list already holds.
    tarNick.clear();
    target.clear();
    JsonArrayToStringList(Member(data, "tarNick"), tarNick);
    JsonArrayToStringList(Member(data, "target"), target);
    // Types 314 and 315 carry the duration as "muteDuration", and type 301 as "muteTtl". For any
    // other type muteDuration keeps its previous value.
    if (id == 314 || id == 315) {
        muteDuration = Int64(data, "muteDuration");
    }
    if (id == 301) {
        // muted and tempMuted change only when present; otherwise they keep their previous values.
        if (Has(data, "muted")) {
            muted = UInt(data, "muted") == 1;
        }
        if (Has(data, "tempMuted")) {
            tempMuted = UInt(data, "tempMuted") == 1;
        }
        muteDuration = Int64(data, "muteTtl");
    }
    // queueChange is read for types 317 and 320 only; for others it keeps its value.
    if (id == 317 || id == 320) {
        queueChange = Text(data, "queueChange");
    }
}

std::string ChatRoomNotification::ToJsonText() const {
    Json::Value value;
    value["id"] = id;
    value["ext"] = ext;
    value["operator"] = operator_;
    value["opeNick"] = opeNick;
    for (const auto& nick : tarNick) {
        value["tarNick"].append(nick);
    }
    for (const auto& account : target) {
        value["target"].append(account);
    }
    value["muteDuration"] = Json::Int64(muteDuration);
    value["muted"] = muted;
    value["tempMuted"] = tempMuted;
    value["queueChange"] = queueChange;
    return WriteJsonCompact(value);
}

}  // namespace nim_chatroom
