#pragma once

#include <json/json.h>

namespace nim {

// This device was kicked out: by which kind of client, and why.
struct KickoutRes {
    int client_type_ = 0;
    int kick_reason_ = 0;

    void FromJsonValue(const Json::Value& value);
};

}  // namespace nim
