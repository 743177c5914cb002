#pragma once

#include <json/json.h>

#include <string>

namespace nim_chatroom {

// Settings of a room message. They sit in the message's own JSON object,
// beside the message members.
struct ChatRoomMessageOptions {
    bool resend_flag = false;
    std::string ext;
    bool anti_spam_enable = false;
    std::string anti_spam_content;
    bool history_save = true;
    std::string anti_spam_business_id;
    int anti_spam_using_yidun = 1;
    int high_priority_flag = 0;

    // Reads resend_flag, ext, anti_spam_enable (when present), anti_spam_content
    // and high_priority_flag; the others are the sender's business.
    void FromJson(const Json::Value& value);
    // Sets every option but high_priority_flag on value; anti_spam_business_id
    // only when it is set.
    void ToJson(Json::Value& value) const;
};

}  // namespace nim_chatroom
