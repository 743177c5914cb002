#include "sdk/CachedFileInfo.h"

#include "sdk/JsonField.h"

namespace nim {

using namespace detail;

void Global::CachedFileInfo::FromJsonValue(const Json::Value& value) {
    file_type_ = JsonString(Member(value, "file_type"));
    file_path_ = JsonString(Member(value, "file_path"));
    file_count_ = JsonInt(Member(value, "file_count"));
    total_size_ = JsonInt64(Member(value, "total_size"));
}

}  // namespace nim
