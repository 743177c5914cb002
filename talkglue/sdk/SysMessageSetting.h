#pragma once

#include <json/json.h>

#include <string>

namespace nim {

// Options of a system message. A tri-state is -1 (not set), 0 (false) or 1 (true);
// unset options are left out of the message text.
struct SysMessageSetting {
    int pushEnable = -1;          // "push_enable"
    int pushNeedBadge = -1;       // "push_need_badge"
    int pushPrefix = -1;          // "push_prefix"
    int customSaveFlag = -1;      // "custom_save_flag"
    Json::Value pushPayload;      // "push_payload", travels as its compact text
    std::string customApnsText;   // "custom_apns_text"
    int antiSpamEnable = -1;      // "anti_spam_enable"
    std::string antiSpamContent;  // "anti_spam_content"

    // Adds the options that are set to `out`, an object.
    void ToJson(Json::Value& out) const;
    // Reads the options present in `message`, the message object.
    void ReadJson(const Json::Value& message);
};

}  // namespace nim
