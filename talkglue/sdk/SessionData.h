#pragma once

#include <json/json.h>

#include <cstdint>
#include <list>
#include <string>

#include "sdk/IMMessage.h"

namespace nim {

// One entry of the runtime's recent-session list: a conversation with its unread
// count and its last message.
struct SessionData {
    std::string id;              // "id"
    NIMSessionType type = 0;     // "type"
    int unreadCount = 0;         // "unread_count"
    int command = 0;             // "command"
    std::string msgClientId;     // "msg_client_id"
    std::string msgFromAccount;  // "msg_from_account"
    std::int64_t msgTime = 0;    // "msg_time"
    int msgType = 1000;          // "msg_type"
    std::string msgBody;         // "msg_body"
    std::string msgAttach;       // "msg_attach"
    int msgStatus = 0;           // "msg_status"
    int msgSubStatus = 0;        // "msg_sub_status"
    bool lastUpdatedMsg = true;  // "last_updated_msg"
    bool top = false;            // "top"
    std::string extendData;      // "extend_data"
    bool robotSession = false;   // "robot_session"
};

// Reads every field from its key (an absent key reads as 0, "" or false) when
// the value is an object; otherwise the record keeps what it holds.
bool ParseSessionData(const Json::Value& value, SessionData& session);
bool ParseSessionData(const std::string& text, SessionData& session);

}  // namespace nim
