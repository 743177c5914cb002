#pragma once

#include <json/json.h>

#include <cstdint>
#include <list>
#include <string>

namespace nim {

// One other device of the same account that is online.
struct OtherClientPres {
    std::string app_account_;
    int client_type_ = 0;
    std::string client_os_;
    std::string mac_address_;
    std::string device_id_;
    std::int64_t login_time_ = 0;
    std::string custom_data_;

    void FromJsonValue(const Json::Value& value);

    // Appends each element of a JSON array, in array order; a value that is
    // not an array leaves the list as it was.
    static void AppendFromJsonArray(const Json::Value& value, std::list<OtherClientPres>& list);
};

}  // namespace nim
