/*
 * Parses a message-log query result text into its count, source and list of messages.
 */
#include "sdk/QueryMsglogResult.h"

#include "sdk/JsonField.h"
#include "sdk/JsonText.h"

namespace nim {

bool ParseMsglogs(const std::string& text, QueryMsglogResult& result) {
    Json::Value value;
    if (!ParseJsonValue(text, value) || !value.isObject()) {
        return false;
    }
    result.count = detail::AsInt32(detail::Member(value, "count"));
    result.source = detail::AsInt32(detail::Member(value, "source"));
    const Json::Value& content = detail::Member(value, "content");
    // A missing or non-array "content" still counts as success; messages are only appended to
    // msglogs, never cleared, while count and source are overwritten.
    if (content.isArray()) {
        for (const auto& item : content) {
            IMMessage message;
            message.ReadJson(item);
            result.msglogs.push_back(message);
        }
    }
    return true;
}

}  // namespace nim
