/*
 * Writes each set field of a file attachment into the caller's JSON object, skipping empty texts
 * and a size of 0 or less, and returns the object's compact text.
 */
#include "sdk/FileAttach.h"

#include "sdk/JsonText.h"

namespace nim {

// Keys already in attach are kept and end up in the returned text along with these.
std::string FileAttach::ToJsonText(Json::Value& attach) const {
    if (!displayName.empty()) {
        attach["name"] = displayName;
    }
    if (!fileExtension.empty()) {
        attach["ext"] = fileExtension;
    }
    if (!md5.empty()) {
        attach["md5"] = md5;
    }
    if (size > 0) {
        attach["size"] = Json::Int64(size);
    }
    if (!url.empty()) {
        attach["url"] = url;
    }
    if (!uploadTag.empty()) {
        attach["upload_tag"] = uploadTag;
    }
    return WriteJsonCompact(attach);
}

}  // namespace nim
