#pragma once

#include <string>

namespace nim_chatroom {

// A change of one member's attribute, set (opt true) or taken away.
struct ChatRoomMemberAttributeUpdate {
    std::string account_id;
    int attribute = 0;
    bool opt = false;
    std::string notify_ext;

    std::string ToJsonText() const;
};

}  // namespace nim_chatroom
