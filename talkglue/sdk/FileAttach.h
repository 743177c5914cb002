#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

namespace nim {

// The attachment of a file message; the image, audio and video attachments
// start with the same fields.
struct FileAttach {
    std::string md5;            // "md5"
    std::int64_t size = 0;      // "size", bytes
    std::string url;            // "url"
    std::string displayName;    // "name"
    std::string fileExtension;  // "ext"
    std::string uploadTag;      // "upload_tag"

    // Puts the file keys that are set into `attach` and returns its compact text.
    std::string ToJsonText(Json::Value& attach) const;
};

}  // namespace nim
