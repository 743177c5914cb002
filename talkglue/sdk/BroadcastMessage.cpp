/*
 * Reads broadcast messages from the runtime's JSON. ReadJson fills one record from an object's
 * fields, and the two readers parse a text and check its shape before any record is filled.
 */
#include "sdk/BroadcastMessage.h"

#include "sdk/JsonField.h"
#include "sdk/JsonText.h"

namespace nim {

using detail::Member;

void BroadcastMessage::ReadJson(const Json::Value& object) {
    body = detail::AsText(Member(object, "body"));
    fromAccid = detail::AsText(Member(object, "from_accid"));
    // id and time are read as unsigned 64-bit values and cast to the signed fields.
    id = static_cast<std::int64_t>(detail::AsUInt64(Member(object, "id")));
    time = static_cast<std::int64_t>(detail::AsUInt64(Member(object, "time")));
}

bool ReadBroadcastMessage(const std::string& text, BroadcastMessage& message) {
    Json::Value value;
    if (!ParseJsonValue(text, value) || !value.isObject()) {
        return false;
    }
    message.ReadJson(value);
    return true;
}

bool ReadBroadcastList(const std::string& text, std::list<BroadcastMessage>& list) {
    Json::Value value;
    if (!ParseJsonValue(text, value) || !value.isArray()) {
        return false;
    }
    // Elements get no shape check of their own; each goes through ReadJson as it is.
    for (const auto& item : value) {
        BroadcastMessage message;
        message.ReadJson(item);
        // Records are appended, so entries already in the list stay in front of the new ones.
        list.push_back(message);
    }
    return true;
}

}  // namespace nim
