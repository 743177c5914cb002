#pragma once

#include <cstdint>
#include <string>

namespace nim {

// One change of a message's status, as the runtime reports it.
struct MessageStatusChanged {
    std::int32_t status = 0;      // "status"
    std::string talkId;           // "talk_id"
    std::int64_t msgTimetag = 0;  // "msg_timetag", milliseconds
};

}  // namespace nim
