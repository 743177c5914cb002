#include "sdk/MultiSpotLoginRes.h"

#include "sdk/JsonField.h"

namespace nim {

using namespace detail;

void MultiSpotLoginRes::FromJsonValue(const Json::Value& value) {
    // The runtime spells the key this way.
    notify_type_ = AsInt32(Member(value, "multi_spot_notiy_type"));
    OtherClientPres::AppendFromJsonArray(Member(value, "other_clients_pres"), other_clients_);
}

}  // namespace nim
