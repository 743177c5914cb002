/*
 * Turns the runtime's status-change text into a result: the code is kept as given, and each array
 * element's members are read into one change appended in order.
 */
#include "sdk/MessageStatusChangedResult.h"

#include "sdk/JsonField.h"
#include "sdk/JsonText.h"

namespace nim {

MessageStatusChangedResult ParseMessageStatusChanged(NIMResCode code, const std::string& text) {
    MessageStatusChangedResult result;
    result.rescode = code;
    Json::Value value;
    if (!ParseJsonValue(text, value) || !value.isArray()) {
        return result;
    }
    for (const auto& item : value) {
        MessageStatusChanged change;
        // A negative status reads as 0, since the unsigned reader rejects it.
        change.status = static_cast<std::int32_t>(detail::AsUInt32(detail::Member(item, "status")));
        change.talkId = detail::AsText(detail::Member(item, "talk_id"));
        change.msgTimetag = detail::AsInt64(detail::Member(item, "msg_timetag"));
        result.results.push_back(change);
    }
    return result;
}

}  // namespace nim
