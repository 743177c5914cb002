#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

#include "sdk/IMMessageOptions.h"

namespace nim {

// Result codes and session types of the runtime travel as plain integers
// (200 is success; session type 0 is a one-to-one session).
using NIMResCode = int;
using NIMSessionType = int;

// One message of a one-to-one or group session, in the runtime's JSON form.
struct IMMessage {
    NIMResCode rescode = 0;             // "rescode", only in the received-message envelope
    std::int32_t feature = 0;           // "feature", only in the envelope
    NIMSessionType sessionType = 0;     // "to_type"
    std::string receiverAccid;          // "to_accid"
    std::string senderAccid;            // "from_id"
    std::int64_t timetag = 0;           // "time", milliseconds
    std::string content;                // "msg_body"
    std::int32_t type = 1000;           // "msg_type"
    std::string attach;                 // "msg_attach", a JSON text
    std::string clientMsgId;            // "client_msg_id"
    IMMessageOptions settings;          // its keys, at the top level
    std::string localResPath;           // "local_res_path"
    std::string localTalkId;            // "talk_id"
    std::string localResId;             // "res_id"
    std::int32_t status = 0;            // "log_status"
    std::int32_t subStatus = 0;         // "log_sub_status"
    std::int32_t senderClientType = 0;  // "from_client_type", read-only
    std::string senderDeviceId;         // "from_device_id", read-only
    std::string senderNickname;         // "from_nick", read-only
    std::int64_t serverId = 0;          // "server_msg_id", read-only

    // Writes the message into `out` (made an object first). The read-only keys
    // are left out of a message written for sending; result code and feature
    // are never written.
    void ToJson(Json::Value& out, bool forSending) const;
    // Reads the plain message form: every key, a missing one as 0 or "", then
    // the settings. Result code and feature stay as they were.
    void ReadJson(const Json::Value& message);
};

// The plain message form from a text; false (record untouched) unless the text
// is a JSON object.
bool ReadMessageText(const std::string& text, IMMessage& message);
// The received-message envelope: {"rescode","feature","content":{message}}, or
// a bare message (result code 200, feature 0). False (record untouched) unless
// the text is a JSON object.
bool ReadReceivedMessage(const std::string& text, IMMessage& message);
// A C text would convert to both forms: it is taken as a text (null as "").
bool ReadReceivedMessage(const char* text, IMMessage& message);
// The same from a parsed value; a value that is no object leaves the record as it was.
void ReadReceivedMessage(const Json::Value& value, IMMessage& message);

}  // namespace nim
