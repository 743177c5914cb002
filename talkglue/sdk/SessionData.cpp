/*
 * Fills a SessionData from one recent-session object of the runtime, given either as a parsed JSON
 * value or as its text. The text form parses first and then reads the value, so both forms give
 * the same record for the same object.
 */
#include "sdk/SessionData.h"

#include "sdk/JsonField.h"
#include "sdk/JsonText.h"

namespace nim {

bool ParseSessionData(const Json::Value& value, SessionData& session) {
    // A non-object, such as an array or null, fails before any field is written.
    if (!value.isObject()) {
        return false;
    }
    session.id = detail::AsText(detail::Member(value, "id"));
    session.type = detail::AsInt32(detail::Member(value, "type"));
    session.unreadCount = detail::AsInt32(detail::Member(value, "unread_count"));
    session.command = detail::AsInt32(detail::Member(value, "command"));
    session.msgClientId = detail::AsText(detail::Member(value, "msg_client_id"));
    session.msgFromAccount = detail::AsText(detail::Member(value, "msg_from_account"));
    session.msgTime = detail::AsInt64(detail::Member(value, "msg_time"));
    session.msgType = detail::AsInt32(detail::Member(value, "msg_type"));
    session.msgBody = detail::AsText(detail::Member(value, "msg_body"));
    session.msgAttach = detail::AsText(detail::Member(value, "msg_attach"));
    session.msgStatus = detail::AsInt32(detail::Member(value, "msg_status"));
    session.msgSubStatus = detail::AsInt32(detail::Member(value, "msg_sub_status"));
    // Every field is overwritten, so member defaults do not survive an object: {"id":"a"} leaves
    // msgType at 0 and lastUpdatedMsg at false, not 1000 and true.
    session.lastUpdatedMsg = detail::AsBool(detail::Member(value, "last_updated_msg"));
    session.top = detail::AsBool(detail::Member(value, "top"));
    session.extendData = detail::AsText(detail::Member(value, "extend_data"));
    session.robotSession = detail::AsBool(detail::Member(value, "robot_session"));
    return true;
}

bool ParseSessionData(const std::string& text, SessionData& session) {
    Json::Value value;
    // The && stops at a text that does not parse, so the record stays untouched.
    return ParseJsonValue(text, value) && ParseSessionData(value, session);
}

}  // namespace nim
