#include "sdk/KickoutRes.h"

#include "sdk/JsonField.h"

namespace nim {

using namespace detail;

void KickoutRes::FromJsonValue(const Json::Value& value) {
    client_type_ = JsonInt(Member(value, "client_type"));
    kick_reason_ = JsonInt(Member(value, "reason_code"));
}

}  // namespace nim
