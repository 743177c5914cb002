/*
 * Writes and reads the per-message settings that sit beside the message keys in one JSON object.
 * The tri-state fields are described once in three tables that pair a key with a member pointer,
 * and both ToJson and ReadJson walk these tables. The other fields are handled one by one. On
 * write, unset tri-states (-1), empty texts and empty JSON values are left out; on read, a missing
 * tri-state keeps its value.
 */
#include "sdk/IMMessageOptions.h"

#include "sdk/JsonField.h"
#include "sdk/JsonText.h"

namespace nim {

namespace {

using detail::AsInt32;
using detail::AsText;
using detail::AsUInt32;
using detail::HasMember;
using detail::Member;

// The tri-states written as they are stored, in the runtime's own key order.
struct TriState {
    const char* key;
    // Pointer to an int32 member, applied with this->* or options.* so one loop can serve every
    // field in a table.
    std::int32_t IMMessageOptions::*field;
};

constexpr TriState kLeading[] = {
    {"cloud_history", &IMMessageOptions::serverHistorySaved},
    {"roam_msg", &IMMessageOptions::roaming},
    {"sync_msg", &IMMessageOptions::selfSync},
    {"push_need_badge", &IMMessageOptions::pushNeedBadge},
    {"push_enable", &IMMessageOptions::pushEnabled},
    {"push_prefix", &IMMessageOptions::pushNeedPrefix},
    {"resend_flag", &IMMessageOptions::resendFlag},
    {"routable_msg", &IMMessageOptions::routable},
    {"offline_msg", &IMMessageOptions::offlineStored},
};

constexpr TriState kTrailing[] = {
    {"client_anti_spam_hitting", &IMMessageOptions::clientAntiSpamHitting},
    {"team_msg_ack", &IMMessageOptions::teamMsgAck},
    {"team_msg_ack_sent", &IMMessageOptions::teamMsgAckSent},
};

// Written as 1 when true and 0 for any other set value.
constexpr TriState kBoolean[] = {
    {"is_force_push", &IMMessageOptions::isForcePush},
    {"anti_spam_enable", &IMMessageOptions::antiSpamEnabled},
};

// Null, empty arrays and empty objects are skipped; any other value is stored as its compact text,
// so {"a":1} becomes the string "{\"a\":1}".
void writeJsonText(Json::Value& out, const char* key, const Json::Value& value) {
    if (!value.empty()) {
        out[key] = WriteJsonCompact(value);
    }
}

void writeText(Json::Value& out, const char* key, const std::string& text) {
    if (!text.empty()) {
        out[key] = text;
    }
}

// Only a present key changes the field, and anything but a number that reads as 1 becomes 0: true
// and 1.9 give 1, while the text "1" or a null value give 0.
void readTriState(const Json::Value& message, const TriState& item, IMMessageOptions& options) {
    if (HasMember(message, item.key)) {
        options.*item.field = AsInt32(Member(message, item.key)) == 1 ? 1 : 0;
    }
}

// An absent key or an empty text leaves the field as it was; an object value is first turned into
// text by AsText and then parsed back.
void readJsonText(const Json::Value& message, const char* key, Json::Value& field) {
    if (!HasMember(message, key)) {
        return;
    }
    const std::string text = AsText(Member(message, key));
    if (!text.empty()) {
        ParseJsonValue(text, field);
    }
}

}  // namespace

// Keys already in out are kept. kLeading and kTrailing values are written as stored, so a field
// holding 2 is written as 2, while kBoolean reduces it to 0.
void IMMessageOptions::ToJson(Json::Value& out) const {
    for (const auto& item : kLeading) {
        if (this->*item.field != kUnset) {
            out[item.key] = this->*item.field;
        }
    }
    writeJsonText(out, "push_payload", pushPayload);
    writeJsonText(out, "server_ext", serverExt);
    writeText(out, "push_content", pushContent);
    writeText(out, "local_ext", localExt);
    writeText(out, "force_push_content", forcePushContent);
    writeText(out, "anti_spam_content", antiSpamContent);
    writeText(out, "anti_spam_business_id", antiSpamBusinessId);
    for (const auto& item : kBoolean) {
        if (this->*item.field != kUnset) {
            out[item.key] = this->*item.field == 1 ? 1 : 0;
        }
    }
    if (!forcePushList.empty()) {
        std::string text;
        StringListToJsonText(forcePushList, text);
        out["force_push_list"] = text;
    }
    // Written even at its default of 1.
    out["anti_spam_using_yidun"] = antiSpamUsingYidun;
    for (const auto& item : kTrailing) {
        if (this->*item.field != kUnset) {
            out[item.key] = this->*item.field;
        }
    }
    // A count of 0 is written; only negative counts are left out.
    if (teamMsgUnreadCount >= 0) {
        out["team_msg_unread_count"] = teamMsgUnreadCount;
    }
}

// Tri-states and the two JSON fields change only when their key is present, but the four texts
// read below always change, a missing one becoming "". A tri-state written as 2 reads back as 0.
void IMMessageOptions::ReadJson(const Json::Value& message) {
    for (const auto& item : kLeading) {
        readTriState(message, item, *this);
    }
    for (const auto& item : kBoolean) {
        readTriState(message, item, *this);
    }
    for (const auto& item : kTrailing) {
        readTriState(message, item, *this);
    }
    readJsonText(message, "server_ext", serverExt);
    readJsonText(message, "push_payload", pushPayload);
    localExt = AsText(Member(message, "local_ext"));
    pushContent = AsText(Member(message, "push_content"));
    forcePushContent = AsText(Member(message, "force_push_content"));
    antiSpamContent = AsText(Member(message, "anti_spam_content"));
    // Only a string holding a JSON array is read; an array given directly is ignored. Entries are
    // appended to the list already present, each through AsText, so 7 becomes "7".
    const Json::Value& forcePush = Member(message, "force_push_list");
    if (forcePush.isString()) {
        Json::Value accounts;
        if (ParseJsonValue(forcePush.asString(), accounts) && accounts.isArray()) {
            for (const auto& account : accounts) {
                forcePushList.push_back(AsText(account));
            }
        }
    }
    // A present -1 reads as 0, because AsUInt32 rejects negatives, and that 0 is then written by
    // the next ToJson.
    if (HasMember(message, "team_msg_unread_count")) {
        teamMsgUnreadCount =
            static_cast<std::int32_t>(AsUInt32(Member(message, "team_msg_unread_count")));
    }
}

}  // namespace nim
