/*
 * Moves the tri-state and text options of a system message between SysMessageSetting and the flat
 * message object. ToJson adds only options that are set, and ReadJson reads back only keys that
 * are present. The push payload travels as nested JSON text.
 */
#include "sdk/SysMessageSetting.h"

#include "sdk/JsonField.h"
#include "sdk/JsonText.h"

namespace nim {

void SysMessageSetting::ToJson(Json::Value& out) const {
    if (pushNeedBadge != -1) {
        out["push_need_badge"] = pushNeedBadge;
    }
    if (pushEnable != -1) {
        out["push_enable"] = pushEnable;
    }
    if (pushPrefix != -1) {
        out["push_prefix"] = pushPrefix;
    }
    if (customSaveFlag != -1) {
        out["custom_save_flag"] = customSaveFlag;
    }
    if (!pushPayload.isNull()) {
        out["push_payload"] = WriteJsonCompact(pushPayload);
    }
    if (!customApnsText.empty()) {
        out["custom_apns_text"] = customApnsText;
    }
    if (antiSpamEnable != -1) {
        // Any set value other than 1 writes 0, so 2 becomes 0, while the four options above are
        // written unchanged.
        out["anti_spam_enable"] = antiSpamEnable == 1 ? 1 : 0;
    }
    if (!antiSpamContent.empty()) {
        out["anti_spam_content"] = antiSpamContent;
    }
}

void SysMessageSetting::ReadJson(const Json::Value& message) {
    if (!message.isObject()) {
        return;
    }
    for (auto [key, field] : {std::make_pair("push_enable", &pushEnable),
                              std::make_pair("push_need_badge", &pushNeedBadge),
                              std::make_pair("push_prefix", &pushPrefix),
                              std::make_pair("custom_save_flag", &customSaveFlag),
                              std::make_pair("anti_spam_enable", &antiSpamEnable)}) {
        // Only present keys change a field. A present value is folded to 1 or 0, so 2 reads as 0
        // and an absent key keeps -1.
        if (message.isMember(key)) {
            *field = detail::AsInt32(detail::Member(message, key)) == 1 ? 1 : 0;
        }
    }
    if (message.isMember("push_payload")) {
        Json::Value payload;
        // A payload text that does not parse leaves the previous pushPayload.
        if (ParseJsonValue(detail::AsText(detail::Member(message, "push_payload")), payload)) {
            pushPayload = payload;
        }
    }
    // Unlike the tri-states, these two text options are overwritten even when the key is absent.
    customApnsText = detail::AsText(detail::Member(message, "custom_apns_text"));
    antiSpamContent = detail::AsText(detail::Member(message, "anti_spam_content"));
}

}  // namespace nim
