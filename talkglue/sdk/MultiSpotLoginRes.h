#pragma once

#include <json/json.h>

#include <list>

#include "sdk/OtherClientPres.h"

namespace nim {

// Another device of the account logged in or out.
struct MultiSpotLoginRes {
    int notify_type_ = 0;
    std::list<OtherClientPres> other_clients_;

    void FromJsonValue(const Json::Value& value);
};

}  // namespace nim
