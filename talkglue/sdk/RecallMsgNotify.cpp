/*
 * Turns the runtime's JSON array of recall notices into one RecallMsgNotify per element, appended
 * in array order to the caller's list.
 */
#include "sdk/RecallMsgNotify.h"

#include "sdk/JsonField.h"
#include "sdk/JsonText.h"

namespace nim {

using detail::AsText;
using detail::Member;

bool ReadRecallList(const std::string& text, std::list<RecallMsgNotify>& list) {
    Json::Value value;
    if (!ParseJsonValue(text, value) || !value.isArray()) {
        return false;
    }
    for (const auto& item : value) {
        RecallMsgNotify notify;
        notify.fromId = AsText(Member(item, "from_id"));
        notify.toId = AsText(Member(item, "to_id"));
        notify.msgId = AsText(Member(item, "msg_id"));
        notify.operatorId = AsText(Member(item, "operator_id"));
        notify.notify = AsText(Member(item, "notify"));
        notify.sessionType = detail::AsInt32(Member(item, "to_type"));
        // Both times are read as unsigned 64-bit values and cast to the signed fields.
        notify.notifyTimetag = static_cast<std::int64_t>(detail::AsUInt64(Member(item, "time")));
        notify.notifyFeature = detail::AsInt32(Member(item, "feature"));
        // Without "msg_exist" the field keeps its default of true, so an absent key means the
        // message still exists, not whatever AsBool yields for a missing member.
        if (detail::HasMember(item, "msg_exist")) {
            notify.msgExist = detail::AsBool(Member(item, "msg_exist"));
        }
        notify.msgTime = static_cast<std::int64_t>(detail::AsUInt64(Member(item, "msg_time")));
        notify.fromNick = AsText(Member(item, "from_nick"));
        list.push_back(notify);
    }
    return true;
}

}  // namespace nim
