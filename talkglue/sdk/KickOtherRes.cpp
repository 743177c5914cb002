/*
 * Fills a kick-others result from the runtime's object: its code, then each device id appended as
 * text.
 */
#include "sdk/KickOtherRes.h"

#include "sdk/JsonField.h"

namespace nim {

using namespace detail;

void KickOtherRes::FromJsonValue(const Json::Value& value) {
    res_code_ = AsInt32(Member(value, "err_code"));
    const Json::Value& ids = Member(value, "device_ids");
    if (ids.isArray()) {
        for (const auto& id : ids) {
            device_ids_.push_back(AsText(id));
        }
    }
}

}  // namespace nim
