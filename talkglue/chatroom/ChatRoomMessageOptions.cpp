/*
 * Reads and writes a room message's settings as members of the message's own JSON object.
 */
#include "chatroom/ChatRoomMessageOptions.h"

#include "chatroom/JsonRead.h"

namespace nim_chatroom {

using namespace detail;

void ChatRoomMessageOptions::FromJson(const Json::Value& value) {
    // True only for the number 1; an absent key or any other value gives false.
    resend_flag = UInt(value, "resend_flag") == 1;
    ext = Text(value, "ext");
    // Unlike the other options, anti_spam_enable keeps its current value when the key is absent.
    if (Has(value, "anti_spam_enable")) {
        anti_spam_enable = Int(value, "anti_spam_enable") == 1;
    }
    anti_spam_content = Text(value, "anti_spam_content");
    high_priority_flag = Int(value, "high_priority_flag");
}

void ChatRoomMessageOptions::ToJson(Json::Value& value) const {
    // Flags are written as 0 or 1, matching the == 1 tests on the reading side.
    value["resend_flag"] = resend_flag ? 1 : 0;
    value["ext"] = ext;
    value["anti_spam_enable"] = anti_spam_enable ? 1 : 0;
    value["anti_spam_content"] = anti_spam_content;
    value["history_save"] = history_save ? 1 : 0;
    if (!anti_spam_business_id.empty()) {
        value["anti_spam_business_id"] = anti_spam_business_id;
    }
    value["anti_spam_using_yidun"] = anti_spam_using_yidun;
}

}  // namespace nim_chatroom
