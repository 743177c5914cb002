/*
 * Reads the kicking client's type and the reason code; absent members read as 0.
 */
#include "sdk/KickoutRes.h"

#include "sdk/JsonField.h"

namespace nim {

using namespace detail;

void KickoutRes::FromJsonValue(const Json::Value& value) {
    client_type_ = AsInt32(Member(value, "client_type"));
    kick_reason_ = AsInt32(Member(value, "reason_code"));
}

}  // namespace nim
