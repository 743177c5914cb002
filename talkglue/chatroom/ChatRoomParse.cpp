/*
 * Turns the runtime's result texts into records. An enter result gives a room and a member record,
 * and lists of members and messages go through one shared template. Robot lists are arrays whose
 * elements are each a JSON text of their own. Each parser checks the top-level kind before
 * touching its output.
 */
#include "chatroom/ChatRoomParse.h"

#include "chatroom/ChatRoomJson.h"
#include "chatroom/JsonRead.h"

namespace nim_chatroom {

namespace {

// Appends to out without clearing it, so records from an earlier call stay in front.
template <class Record>
bool parseList(const std::string& text, std::list<Record>& out) {
    Json::Value value;
    if (!ParseJsonValue(text, value) || !value.isArray()) {
        return false;
    }
    for (const auto& item : value) {
        if (item.isObject()) {
            // A fresh record for each element, so a member record's partial reads start from the
            // type's defaults, not from the previous element.
            Record record;
            record.FromJson(item);
            out.push_back(record);
        }
    }
    return true;
}

}  // namespace

bool ParseChatRoomEnterResult(const std::string& text, ChatRoomInfo& info,
                              ChatRoomMemberInfo& myInfo) {
    Json::Value value;
    if (!ParseJsonValue(text, value) || !value.isObject()) {
        return false;
    }
    // operator[] gives null for a missing key. An absent "room_info" then zeroes info, while an
    // absent "my_info" leaves myInfo unchanged.
    info.FromJson(value["room_info"]);
    myInfo.FromJson(value["my_info"]);
    return true;
}

bool ParseMemberList(const std::string& text, std::list<ChatRoomMemberInfo>& members) {
    return parseList(text, members);
}

bool ParseMessageList(const std::string& text, std::list<ChatRoomMessage>& messages) {
    return parseList(text, messages);
}

bool ParseRobotList(const std::string& text, std::list<RobotInfo>& robots) {
    Json::Value value;
    if (!ParseJsonValue(text, value) || !value.isArray()) {
        return false;
    }
    for (const auto& item : value) {
        RobotInfo robot;
        // Non-string elements and strings that are not robot objects are skipped; robots still
        // appends to what it held.
        if (item.isString() && ParseRobotInfo(item.asString(), robot)) {
            robots.push_back(robot);
        }
    }
    return true;
}

bool ParseRobotInfo(const std::string& text, RobotInfo& robot) {
    Json::Value value;
    if (!ParseJsonValue(text, value) || !value.isObject()) {
        return false;
    }
    using namespace detail;
    // Absent or wrong-kind members reach the setters as "" or 0.
    robot.SetAccid(Text(value, "accid"));
    robot.SetName(Text(value, "name"));
    robot.SetIcon(Text(value, "icon"));
    robot.SetIntro(Text(value, "intro"));
    robot.SetRid(Text(value, "rid"));
    robot.SetCreateTimetag(UInt64(value, "create_timetag"));
    robot.SetUpdateTimetag(UInt64(value, "update_timetag"));
    return true;
}

}  // namespace nim_chatroom
