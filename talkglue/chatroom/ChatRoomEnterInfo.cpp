/*
 * Writes the caller's enter settings as compact JSON, or nothing when none are set.
 */
#include "chatroom/ChatRoomEnterInfo.h"

#include "chatroom/ChatRoomJson.h"

namespace nim_chatroom {

std::string ChatRoomEnterInfo::ToJsonText() const {
    if (values.empty()) {
        return std::string();
    }
    return WriteJsonCompact(values);
}

}  // namespace nim_chatroom
