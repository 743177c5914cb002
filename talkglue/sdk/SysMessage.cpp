/*
 * Converts system messages to and from the runtime's JSON. ToJsonText writes the message keys and
 * lets SysMessageSetting add its options to the same object. ParseSysMessageContent reads one
 * message object. ParseSysMessage (an incoming event) and ParseSysMessageList (a query result)
 * both hand their "content" to it, so the message keys are read in one place.
 */
#include "sdk/SysMessage.h"

#include "sdk/JsonField.h"
#include "sdk/JsonText.h"

namespace nim {

std::string SysMessage::ToJsonText() const {
    Json::Value value(Json::objectValue);
    value["to_account"] = receiverAccid;
    value["from_account"] = senderAccid;
    value["msg_type"] = type;
    value["attach"] = attach;
    value["msg"] = content;
    value["client_msg_id"] = clientMsgId;
    // Cast to Json::Int64 so the full 64-bit value is stored.
    value["msg_time"] = Json::Int64(timetag);
    value["msg_id"] = Json::Int64(id);
    value["log_status"] = status;
    // Called last, so the option keys land in the same flat object as the message keys.
    setting.ToJson(value);
    return WriteJsonCompact(value);
}

void ParseSysMessageContent(const Json::Value& content, SysMessage& message) {
    message.timetag = detail::AsInt64(detail::Member(content, "msg_time"));
    message.type = detail::AsInt32(detail::Member(content, "msg_type"));
    message.receiverAccid = detail::AsText(detail::Member(content, "to_account"));
    message.senderAccid = detail::AsText(detail::Member(content, "from_account"));
    message.content = detail::AsText(detail::Member(content, "msg"));
    message.attach = detail::AsText(detail::Member(content, "attach"));
    message.id = detail::AsInt64(detail::Member(content, "msg_id"));
    message.status = detail::AsInt32(detail::Member(content, "log_status"));
    // ReadJson returns early for a content that is not an object.
    message.setting.ReadJson(content);
}

bool ParseSysMessage(const std::string& text, SysMessage& message) {
    Json::Value value;
    if (!ParseJsonValue(text, value) || !value.isObject()) {
        return false;
    }
    message.rescode = detail::AsInt32(detail::Member(value, "rescode"));
    // rescode, feature and totalUnreadCount come only from this outer wrapper; ToJsonText writes
    // none of them.
    message.feature = detail::AsInt32(detail::Member(value, "feature"));
    message.totalUnreadCount = detail::AsInt32(detail::Member(value, "unread_count"));
    ParseSysMessageContent(detail::Member(value, "content"), message);
    return true;
}

bool ParseSysMessageList(const std::string& text, int& unreadCount,
                         std::list<SysMessage>& messages) {
    Json::Value value;
    if (!ParseJsonValue(text, value) || !value.isObject()) {
        return false;
    }
    unreadCount = detail::AsInt32(detail::Member(value, "unread_count"));
    const Json::Value& content = detail::Member(value, "content");
    if (content.isArray()) {
        for (const auto& item : content) {
            SysMessage message;
            // Each message is appended to the caller's list, which is not cleared first.
            ParseSysMessageContent(item, message);
            messages.push_back(message);
        }
    }
    return true;
}

}  // namespace nim
