#pragma once

#include <json/json.h>

#include <string>

namespace nim {

// The attachment of a robot message. The reply flag and the robot message are
// the runtime's own values.
struct RobotAttach {
    bool outMsg = false;       // "msgOut"
    std::string robotAccid;    // "robotAccid"
    Json::Value params;        // "param", sent as a nested value
    std::string relatedMsgId;  // "clientMsgId"
    std::string replyFlag;     // "robotMsg" -> "flag"
    Json::Value robotMsg;      // "robotMsg" -> "message"
};

}  // namespace nim
