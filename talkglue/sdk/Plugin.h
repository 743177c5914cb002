#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace nim {

// The IM connection's services for other parts of the runtime: the enter data
// of a chat room, which the chat-room runtime needs to let the user in.
class Plugin {
public:
    using ChatRoomRequestEnterCallback =
        std::function<void(int errorCode, const std::string& result)>;

    // The result text (the enter data) is passed on as it came, "" for none.
    static void ChatRoomRequestEnter(std::int64_t roomId,
                                     const ChatRoomRequestEnterCallback& callback,
                                     const std::string& jsonExtension);
};

}  // namespace nim
