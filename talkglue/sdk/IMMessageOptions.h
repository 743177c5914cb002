#pragma once

#include <json/json.h>

#include <cstdint>
#include <list>
#include <string>

namespace nim {

// The settings of one message, kept at the top level of the message object.
// A tri-state is -1 (unset, not written), 1 (true) or 0 (false).
struct IMMessageOptions {
    static constexpr std::int32_t kUnset = -1;

    std::int32_t resendFlag = kUnset;             // "resend_flag"
    std::int32_t serverHistorySaved = kUnset;     // "cloud_history"
    std::int32_t roaming = kUnset;                // "roam_msg"
    std::int32_t selfSync = kUnset;               // "sync_msg"
    std::int32_t pushEnabled = kUnset;            // "push_enable"
    std::int32_t pushNeedBadge = kUnset;          // "push_need_badge"
    std::int32_t pushNeedPrefix = kUnset;         // "push_prefix"
    std::int32_t routable = kUnset;               // "routable_msg"
    std::int32_t offlineStored = kUnset;          // "offline_msg"
    Json::Value pushPayload;                      // "push_payload", written as a JSON text
    std::string pushContent;                      // "push_content"
    Json::Value serverExt;                        // "server_ext", written as a JSON text
    std::string localExt;                         // "local_ext"
    std::int32_t isForcePush = kUnset;            // "is_force_push"
    std::list<std::string> forcePushList;         // "force_push_list", a JSON array text
    std::string forcePushContent;                 // "force_push_content"
    std::int32_t antiSpamEnabled = kUnset;        // "anti_spam_enable"
    std::string antiSpamContent;                  // "anti_spam_content"
    std::string antiSpamBusinessId;               // "anti_spam_business_id"
    std::int32_t antiSpamUsingYidun = 1;          // "anti_spam_using_yidun", always written
    std::int32_t clientAntiSpamHitting = kUnset;  // "client_anti_spam_hitting"
    std::int32_t teamMsgAck = kUnset;             // "team_msg_ack"
    std::int32_t teamMsgAckSent = kUnset;         // "team_msg_ack_sent"
    std::int32_t teamMsgUnreadCount = -1;         // "team_msg_unread_count", written when >= 0

    // Adds the keys of the settings that are set to `out` (an object).
    void ToJson(Json::Value& out) const;
    // Reads the settings keys of a message object.
    void ReadJson(const Json::Value& message);
};

}  // namespace nim
