// Fuzzes every reader of the binding with one text, as the IM or the chat-room
// runtime (or, through them, a peer) may hand it over, and writes back what
// was read as the facade does. Nothing may throw (an exception on a runtime
// thread ends the process), overflow the stack or touch memory it does not own.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include "chatroom/ChatRoomInfo.h"
#include "chatroom/ChatRoomJson.h"
#include "chatroom/ChatRoomMemberInfo.h"
#include "chatroom/ChatRoomMessage.h"
#include "chatroom/ChatRoomNotification.h"
#include "chatroom/ChatRoomParse.h"
#include "chatroom/RobotInfo.h"
#include "sdk/BroadcastMessage.h"
#include "sdk/CachedFileInfo.h"
#include "sdk/IMMessage.h"
#include "sdk/JsonField.h"
#include "sdk/JsonText.h"
#include "sdk/KickOtherRes.h"
#include "sdk/KickoutRes.h"
#include "sdk/LoginRes.h"
#include "sdk/MessageStatusChangedResult.h"
#include "sdk/MultiSpotLoginRes.h"
#include "sdk/QueryMsglogResult.h"
#include "sdk/RecallMsgNotify.h"
#include "sdk/SendMessageArc.h"
#include "sdk/SessionData.h"
#include "sdk/SessionDataList.h"
#include "sdk/SysMessage.h"
#include "sdk/Talk.h"

namespace {

std::string written(const nim::IMMessage& message) {
    Json::Value json;
    message.ToJson(json, false);
    return nim::WriteJsonCompact(json);
}

// The attachment readers on a message of each type that has one, its
// attachment the text itself.
void readAttachments(const std::string& text) {
    nim::IMMessage message;
    message.attach = text;
    for (const int type : {1, 2, 3, 4, 6, 11}) {
        message.type = type;
        nim::ImageAttach image;
        nim::AudioAttach audio;
        nim::VideoAttach video;
        nim::FileAttach file;
        nim::LocationAttach location;
        nim::RobotAttach robot;
        nim::Talk::ReadImageAttach(message, image);
        nim::Talk::ReadAudioAttach(message, audio);
        nim::Talk::ReadVideoAttach(message, video);
        nim::Talk::ReadFileAttach(message, file);
        nim::Talk::ReadLocationAttach(message, location);
        nim::Talk::ReadRobotAttach(message, robot);
    }
}

void readImRecords(const std::string& text) {
    nim::IMMessage received;
    nim::ReadReceivedMessage(text, received);
    written(received);
    nim::IMMessage plain;
    nim::ReadMessageText(text, plain);
    nim::Talk::ReadMessage(text, plain);
    written(plain);
    readAttachments(text);
    readAttachments(received.attach);

    nim::SendMessageArc ack;
    nim::ReadSendAck(text, ack);
    std::list<nim::RecallMsgNotify> recalls;
    nim::ReadRecallList(text, recalls);
    nim::BroadcastMessage broadcast;
    nim::ReadBroadcastMessage(text, broadcast);
    std::list<nim::BroadcastMessage> broadcasts;
    nim::ReadBroadcastList(text, broadcasts);

    nim::SysMessage system;
    nim::ParseSysMessage(text, system);
    system.ToJsonText();
    int unread = 0;
    std::list<nim::SysMessage> systems;
    nim::ParseSysMessageList(text, unread, systems);

    nim::SessionData session;
    nim::ParseSessionData(text, session);
    nim::SessionDataList sessions;
    nim::ParseSessionList(text, sessions);
    nim::QueryMsglogResult logs;
    nim::ParseMsglogs(text, logs);
    for (const nim::IMMessage& message : logs.msglogs) {
        written(message);
    }
    nim::ParseMessageStatusChanged(200, text);

    nim::detail::ReadRecord<nim::LoginRes>(text.c_str());
    nim::detail::ReadRecord<nim::KickoutRes>(text.c_str());
    nim::detail::ReadRecord<nim::KickOtherRes>(text.c_str());
    nim::detail::ReadRecord<nim::MultiSpotLoginRes>(text.c_str());
    nim::detail::ReadRecord<nim::Global::CachedFileInfo>(text.c_str());
    std::list<nim::OtherClientPres> clients;
    nim::OtherClientPres::AppendFromJsonArray(nim::ParseJsonText(text), clients);
}

void readChatRoomRecords(const std::string& text) {
    // The single records, from whatever the text parses to (the readers are
    // also given values that are not objects).
    const Json::Value value = nim_chatroom::ParseJsonText(text);
    nim_chatroom::ChatRoomInfo info;
    info.FromJson(value);
    info.ToJson();
    nim_chatroom::ChatRoomMemberInfo member;
    member.FromJson(value);
    member.ToJson();
    nim_chatroom::ChatRoomMessage message;
    message.FromJson(value);
    message.ToJsonText();
    nim_chatroom::ChatRoomNotification notification;
    notification.FromJson(value);
    notification.ToJsonText();

    nim_chatroom::ChatRoomInfo room;
    nim_chatroom::ChatRoomMemberInfo me;
    nim_chatroom::ParseChatRoomEnterResult(text, room, me);
    std::list<nim_chatroom::ChatRoomMemberInfo> members;
    nim_chatroom::ParseMemberList(text, members);
    std::list<nim_chatroom::ChatRoomMessage> messages;
    if (nim_chatroom::ParseMessageList(text, messages)) {
        for (const auto& each : messages) {
            each.ToJsonText();
        }
    }
    std::list<nim_chatroom::RobotInfo> robots;
    nim_chatroom::ParseRobotList(text, robots);
    nim_chatroom::RobotInfo robot;
    nim_chatroom::ParseRobotInfo(text, robot);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    readImRecords(text);
    readChatRoomRecords(text);

    // The string-list helpers, shared by both halves.
    std::list<std::string> list;
    nim::JsonArrayTextToStringList(text, list);
    std::string back;
    nim::StringListToJsonText(list, back);
    return 0;
}
