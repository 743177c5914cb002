#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

namespace nim_chatroom {

// A robot of a room, kept as the one JSON object the runtime describes it with.
struct RobotInfo {
    Json::Value json;

    void SetAccid(const std::string& accid) { json["accid"] = accid; }
    void SetName(const std::string& name) { json["name"] = name; }
    void SetIcon(const std::string& icon) { json["icon"] = icon; }
    void SetIntro(const std::string& intro) { json["intro"] = intro; }
    void SetRid(const std::string& rid) { json["rid"] = rid; }
    void SetCreateTimetag(std::uint64_t timetag) { json["create_timetag"] = Json::UInt64(timetag); }
    void SetUpdateTimetag(std::uint64_t timetag) { json["update_timetag"] = Json::UInt64(timetag); }
};

}  // namespace nim_chatroom
