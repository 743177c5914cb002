#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

#include "sdk/Global.h"

namespace nim {

// What the runtime keeps in its cache files of one type.
struct Global::CachedFileInfo {
    std::string file_type_;
    std::string file_path_;
    int file_count_ = 0;
    std::int64_t total_size_ = 0;

    void FromJsonValue(const Json::Value& value);
};

}  // namespace nim
