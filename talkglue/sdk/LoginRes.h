#pragma once

#include <json/json.h>

#include <list>

#include "sdk/NIMResCode.h"
#include "sdk/OtherClientPres.h"

namespace nim {

// One step of a login or of an automatic relogin, as the runtime reports it.
struct LoginRes {
    NIMResCode res_code_ = 0;
    bool relogin_ = false;
    int login_step_ = 0;
    std::list<OtherClientPres> other_clients_;
    bool retrying_ = true;

    void FromJsonValue(const Json::Value& value);
};

}  // namespace nim
