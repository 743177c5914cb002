/*
 * Builds the JSON text of a history query; start goes out as 64-bit.
 */
#include "chatroom/ChatRoomHistoryQuery.h"

#include "chatroom/ChatRoomJson.h"

namespace nim_chatroom {

std::string ChatRoomHistoryQuery::ToJsonText() const {
    Json::Value value;
    value["start"] = Json::Int64(start);
    value["limit"] = limit;
    value["reverse"] = reverse;
    // Appending to an absent member creates the array, so with no types the key never appears.
    for (int type : msgtypes) {
        value["msgtypes"].append(type);
    }
    return WriteJsonCompact(value);
}

}  // namespace nim_chatroom
