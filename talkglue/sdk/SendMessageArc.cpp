/*
 * Reads the runtime's acknowledgement of a sent message from JSON into a SendMessageArc.
 */
#include "sdk/SendMessageArc.h"

#include "sdk/JsonField.h"
#include "sdk/JsonText.h"

namespace nim {

bool ReadSendAck(const std::string& text, SendMessageArc& ack) {
    Json::Value value;
    if (!ParseJsonValue(text, value) || !value.isObject()) {
        return false;
    }
    // The result code is read as unsigned 32-bit and cast to the int NIMResCode, so a success code
    // of 200 arrives unchanged.
    ack.rescode = static_cast<NIMResCode>(detail::AsUInt32(detail::Member(value, "rescode")));
    ack.msgId = detail::AsText(detail::Member(value, "msg_id"));
    ack.talkId = detail::AsText(detail::Member(value, "talk_id"));
    ack.msgTimetag = detail::AsInt64(detail::Member(value, "msg_timetag"));
    return true;
}

}  // namespace nim
