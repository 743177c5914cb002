#pragma once

#include <list>
#include <string>

namespace nim_chatroom {

// Settings of an anonymous enter, made without an IM login.
struct ChatRoomAnonymousEnterInfo {
    std::list<std::string> address;
    std::string app_data_path;
    int log_level = 0;
    std::string app_key;
    bool random_id = false;

    // "address" is written as a JSON string holding the one-line array text.
    std::string ToJsonText() const;
};

}  // namespace nim_chatroom
