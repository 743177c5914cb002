#pragma once

#include <list>
#include <string>

#include "chatroom/ChatRoomInfo.h"
#include "chatroom/ChatRoomMemberInfo.h"
#include "chatroom/ChatRoomMessage.h"
#include "chatroom/RobotInfo.h"

// Readers of the runtime's result texts. Each returns false, leaving its
// output as it was, when the text does not parse or has the wrong kind.
namespace nim_chatroom {

// An object: the room from "room_info", the caller's own member from "my_info".
bool ParseChatRoomEnterResult(const std::string& text, ChatRoomInfo& info,
                              ChatRoomMemberInfo& myInfo);
// Arrays of objects, each read into a record with its defaults, in order;
// elements that are not objects are skipped.
bool ParseMemberList(const std::string& text, std::list<ChatRoomMemberInfo>& members);
bool ParseMessageList(const std::string& text, std::list<ChatRoomMessage>& messages);
// An array of texts, each one robot's JSON; robots that do not read are skipped.
bool ParseRobotList(const std::string& text, std::list<RobotInfo>& robots);
bool ParseRobotInfo(const std::string& text, RobotInfo& robot);

}  // namespace nim_chatroom
