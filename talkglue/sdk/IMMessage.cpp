/*
 * Maps IMMessage records to and from the runtime's message JSON. ToJson and ReadJson handle the
 * flat message keys and hand the settings keys, which share the same top-level object, to
 * IMMessageOptions. The ReadReceivedMessage overloads parse a text, then choose between the
 * received envelope and a bare message before calling ReadJson on the matching object.
 */
#include "sdk/IMMessage.h"

#include "sdk/Convert.h"
#include "sdk/JsonField.h"
#include "sdk/JsonText.h"

namespace nim {

using detail::AsText;
using detail::AsUInt32;
using detail::AsUInt64;
using detail::HasMember;
using detail::Member;

void IMMessage::ToJson(Json::Value& out, bool forSending) const {
    out = Json::Value(Json::objectValue);
    out["to_type"] = sessionType;
    out["to_accid"] = receiverAccid;
    out["from_id"] = senderAccid;
    out["time"] = Json::Int64(timetag);
    out["msg_type"] = type;
    out["msg_body"] = content;
    out["msg_attach"] = attach;
    out["client_msg_id"] = clientMsgId;
    out["local_res_path"] = localResPath;
    out["talk_id"] = localTalkId;
    out["res_id"] = localResId;
    out["log_status"] = status;
    out["log_sub_status"] = subStatus;
    settings.ToJson(out);
    if (!forSending) {
        out["from_client_type"] = senderClientType;
        out["from_device_id"] = senderDeviceId;
        out["from_nick"] = senderNickname;
        out["server_msg_id"] = Json::Int64(serverId);
    }
}

// Every number goes through an unsigned reader, so a negative JSON value reads as 0 (for example
// "log_status": -1 gives 0), and a missing "msg_type" gives 0, not the default 1000.
void IMMessage::ReadJson(const Json::Value& message) {
    sessionType = static_cast<NIMSessionType>(AsUInt32(Member(message, "to_type")));
    receiverAccid = AsText(Member(message, "to_accid"));
    senderAccid = AsText(Member(message, "from_id"));
    timetag = static_cast<std::int64_t>(AsUInt64(Member(message, "time")));
    content = AsText(Member(message, "msg_body"));
    type = static_cast<std::int32_t>(AsUInt32(Member(message, "msg_type")));
    attach = AsText(Member(message, "msg_attach"));
    clientMsgId = AsText(Member(message, "client_msg_id"));
    localResPath = AsText(Member(message, "local_res_path"));
    localTalkId = AsText(Member(message, "talk_id"));
    localResId = AsText(Member(message, "res_id"));
    // A value above 2147483647, such as 3000000000, passes AsUInt32 and then becomes -1294967296
    // in the cast to int32.
    status = static_cast<std::int32_t>(AsUInt32(Member(message, "log_status")));
    subStatus = static_cast<std::int32_t>(AsUInt32(Member(message, "log_sub_status")));
    senderClientType = static_cast<std::int32_t>(AsUInt32(Member(message, "from_client_type")));
    senderDeviceId = AsText(Member(message, "from_device_id"));
    senderNickname = AsText(Member(message, "from_nick"));
    serverId = static_cast<std::int64_t>(AsUInt64(Member(message, "server_msg_id")));
    settings.ReadJson(message);
}

bool ReadMessageText(const std::string& text, IMMessage& message) {
    Json::Value value;
    // A valid JSON text that is no object, such as "[1]", also returns false.
    if (!ParseJsonValue(text, value) || !value.isObject()) {
        return false;
    }
    message.ReadJson(value);
    return true;
}

bool ReadReceivedMessage(const std::string& text, IMMessage& message) {
    Json::Value value;
    if (!ParseJsonValue(text, value) || !value.isObject()) {
        return false;
    }
    ReadReceivedMessage(value, message);
    return true;
}

bool ReadReceivedMessage(const char* text, IMMessage& message) {
    return ReadReceivedMessage(SafeString(text), message);
}

// Only the presence of "content" decides the form. An object with that key is an envelope even
// without "rescode", which then reads as 0. A "content" that is no object reads every message key
// as 0 or "".
void ReadReceivedMessage(const Json::Value& value, IMMessage& message) {
    if (!value.isObject()) {
        return;
    }
    if (HasMember(value, "content")) {
        message.rescode = static_cast<NIMResCode>(AsUInt32(Member(value, "rescode")));
        message.feature = static_cast<std::int32_t>(AsUInt32(Member(value, "feature")));
        message.ReadJson(Member(value, "content"));
    } else {
        message.rescode = 200;
        message.feature = 0;
        message.ReadJson(value);
    }
}

}  // namespace nim
