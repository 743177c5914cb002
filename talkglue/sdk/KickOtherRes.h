#pragma once

#include <json/json.h>

#include <list>
#include <string>

#include "sdk/NIMResCode.h"

namespace nim {

// The result of kicking other devices of the account off the service.
struct KickOtherRes {
    NIMResCode res_code_ = 0;
    std::list<std::string> device_ids_;

    void FromJsonValue(const Json::Value& value);
};

}  // namespace nim
