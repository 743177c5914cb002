#pragma once

#include <json/json.h>

#include <cstdint>
#include <list>
#include <string>

#include "sdk/IMMessage.h"
#include "sdk/SysMessageSetting.h"

namespace nim {

// A system message: a notice outside conversations (friend request, custom
// notification and the like) as the runtime keeps it in its local log.
struct SysMessage {
    std::int64_t timetag = 0;   // "msg_time"
    int type = 1000;            // "msg_type"
    std::string receiverAccid;  // "to_account"
    std::string senderAccid;    // "from_account"
    std::string content;        // "msg"
    std::string attach;         // "attach"
    std::int64_t id = 0;        // "msg_id"
    int status = 0;             // "log_status"
    SysMessageSetting setting;  // option keys, in the same object
    NIMResCode rescode = 0;     // "rescode", incoming messages only
    int feature = 0;            // "feature", incoming messages only
    int totalUnreadCount = 0;   // "unread_count", incoming messages only
    std::string clientMsgId;    // "client_msg_id"

    // The message with its options as a compact JSON text.
    std::string ToJsonText() const;
};

// Reads a message object of the runtime (its fields and options) into `message`.
void ParseSysMessageContent(const Json::Value& content, SysMessage& message);
// An incoming message: an object with "rescode", "feature", "unread_count" and the
// message in "content". False, and `message` untouched, when the text is no object.
bool ParseSysMessage(const std::string& text, SysMessage& message);
// A query result: "unread_count" and the messages of "content" in order. False
// when the text is no object.
bool ParseSysMessageList(const std::string& text, int& unreadCount,
                         std::list<SysMessage>& messages);

}  // namespace nim
