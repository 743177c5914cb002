#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "sdk/IMMessage.h"

namespace nim {

// One recalled message, as the runtime reports it.
struct RecallMsgNotify {
    std::string fromId;              // "from_id"
    std::string toId;                // "to_id"
    std::string msgId;               // "msg_id", the client message id
    std::string notify;              // "notify"
    std::string fromNick;            // "from_nick"
    std::string operatorId;          // "operator_id"
    NIMSessionType sessionType = 0;  // "to_type"
    std::int64_t notifyTimetag = 0;  // "time"
    std::int32_t notifyFeature = 0;  // "feature"
    bool msgExist = true;            // "msg_exist"
    std::int64_t msgTime = 0;        // "msg_time"
};

// Appends one record per element of a JSON array text; false (list untouched)
// when the text is no array.
bool ReadRecallList(const std::string& text, std::list<RecallMsgNotify>& list);

}  // namespace nim
