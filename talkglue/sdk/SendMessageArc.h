#pragma once

#include <cstdint>
#include <string>

#include "sdk/IMMessage.h"

namespace nim {

// The runtime's acknowledgement of one sent message.
struct SendMessageArc {
    std::string talkId;           // "talk_id"
    std::string msgId;            // "msg_id", the client message id
    NIMResCode rescode = 0;       // "rescode", 200 success
    std::int64_t msgTimetag = 0;  // "msg_timetag", milliseconds
};

// False (record untouched) unless the text is a JSON object.
bool ReadSendAck(const std::string& text, SendMessageArc& ack);

}  // namespace nim
