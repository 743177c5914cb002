// The stand-in chat-room runtime's list of rooms. Like the nimctl_ control
// functions this is ours, not the vendor's: where the product asks its service
// which rooms there are, the stand-in chat-room library asks the runtime.
#include "JsonKit.h"
#include "NimExport.h"
#include "RoomCatalog.h"
#include "RoomState.h"

// The catalogue's rooms as a JSON array text, in catalogue order:
// [{"id", "name", "announcement", "online_count", "members": [nick, ...]}, ...],
// the members being those in the room now. Give it back with nimctl_free.
NIM_EXPORT char* nimctl_rooms() {
    Json::Value list(Json::arrayValue);
    for (const RoomCatalog::Entry& entry : RoomCatalog::rooms()) {
        list.append(RoomState::ins().with(entry.id, [&](RoomState::Room& room) {
            Json::Value item;
            item["id"] = Json::Int64(entry.id);
            item["name"] = room.info["name"];
            item["announcement"] = room.info["announcement"];
            item["online_count"] = static_cast<int>(room.members.size());
            item["members"] = Json::Value(Json::arrayValue);
            for (const auto& member : room.members) {
                item["members"].append(member.second["nick"]);
            }
            return item;
        }));
    }
    return standin::handOut(RoomState::compact(list));
}
