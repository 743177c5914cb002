/*
 * Turns the runtime's session-list text into a SessionDataList: two totals and one SessionData per
 * "content" element.
 */
#include "sdk/SessionDataList.h"

#include "sdk/JsonField.h"
#include "sdk/JsonText.h"

namespace nim {

bool ParseSessionList(const std::string& text, SessionDataList& list) {
    Json::Value value;
    if (!ParseJsonValue(text, value) || !value.isObject()) {
        return false;
    }
    list.count = detail::AsInt32(detail::Member(value, "count"));
    list.unreadCount = detail::AsInt32(detail::Member(value, "unread_counts"));
    const Json::Value& content = detail::Member(value, "content");
    // A missing or non-array "content" adds nothing, and true is still returned.
    if (content.isArray()) {
        for (const auto& item : content) {
            SessionData session;
            ParseSessionData(item, session);
            list.sessions.push_back(session);
        }
    }
    return true;
}

}  // namespace nim
