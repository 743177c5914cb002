#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nim_chatroom {

// Which stored messages of a room to fetch.
struct ChatRoomHistoryQuery {
    std::int64_t start = 0;
    int limit = 0;
    bool reverse = false;
    std::vector<int> msgtypes;

    // "msgtypes" only when at least one type is given.
    std::string ToJsonText() const;
};

}  // namespace nim_chatroom
