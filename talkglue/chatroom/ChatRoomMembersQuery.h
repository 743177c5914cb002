#pragma once

#include <cstdint>
#include <string>

namespace nim_chatroom {

// Which online members to list: the kind, where to start and how many.
struct ChatRoomMembersQuery {
    int type = 0;
    std::int64_t offset = 0;
    int limit = 0;

    std::string ToJsonText() const;
};

}  // namespace nim_chatroom
