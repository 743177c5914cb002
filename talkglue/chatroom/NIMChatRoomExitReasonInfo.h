#pragma once

#include <string>

namespace nim_chatroom {

// The second form of an exit notice: the reason code with the extension text
// that came with it.
struct NIMChatRoomExitReasonInfo {
    int code = 0;
    std::string notify_ext;
};

}  // namespace nim_chatroom
