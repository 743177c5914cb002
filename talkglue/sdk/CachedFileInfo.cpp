/*
 * Fills one cache-file summary from the runtime's JSON object, reading type, path, count and total
 * size by key.
 */
#include "sdk/CachedFileInfo.h"

#include "sdk/JsonField.h"

namespace nim {

using namespace detail;

void Global::CachedFileInfo::FromJsonValue(const Json::Value& value) {
    file_type_ = AsText(Member(value, "file_type"));
    file_path_ = AsText(Member(value, "file_path"));
    file_count_ = AsInt32(Member(value, "file_count"));
    total_size_ = AsInt64(Member(value, "total_size"));
}

}  // namespace nim
