#pragma once

#include <string>

namespace nim_chatroom {

// One entry of a room's queue.
struct ChatRoomQueueElement {
    std::string key;
    std::string value;
};

}  // namespace nim_chatroom
