#include "NimChatroom.h"

#include <json/json.h>

#include <QUuid>
#include <list>
#include <string>

#include "chatroom/ChatRoom.h"
#include "sdk/JsonText.h"
#include "sdk/Plugin.h"

namespace QNIM {

namespace {

using nim_chatroom::ChatRoom;

// The runtime's numbers this chat room relies on.
constexpr int kSuccess = 200;
constexpr int kEnterStepDone = 5;
constexpr int kTextMessage = 0;
constexpr int kCustomMessage = 100;
constexpr int kMemberPage = 200;
constexpr int kRegularMembers = 0;
constexpr int kGuests = 1;

std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

// A text from the caller; a null pointer counts as the empty text rather than
// bringing the process down.
std::string callerText(const char* utf8Text) {
    return utf8Text ? std::string(utf8Text) : std::string();
}

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

QString compact(const Json::Value& value) {
    return fromUtf8(nim::WriteJsonCompact(value));
}

// The payload of every member query: the members' own texts, in the runtime's
// order, with the code and the room.
QString memberList(int errorCode, std::int64_t roomId,
                   const std::list<nim_chatroom::ChatRoomMemberInfo>& members) {
    Json::Value payload(Json::objectValue);
    payload["error_code"] = errorCode;
    for (const auto& member : members) {
        payload["result"].append(member.ToJson());
    }
    payload["roomId"] = Json::Int64(roomId);
    return compact(payload);
}

}  // namespace

INimChatroom* insChatroom() {
    return NimChatroom::ins();
}

NimChatroom* NimChatroom::ins() {
    static NimChatroom chatroom;
    return &chatroom;
}

NimChatroom::NimChatroom() = default;

NimChatroom::~NimChatroom() = default;

void NimChatroom::notify(NIMNotification notification, const QString& data) {
    emit sig_chatroom(notification, data);
}

// Events that name no room (0) belong to whichever room the user is in.
bool NimChatroom::passes(std::int64_t roomId) const {
    return roomId == 0 || roomId == currentRoomId_.load();
}

bool NimChatroom::init() {
    if (!ChatRoom::Init("", "")) {
        return false;
    }
    ChatRoom::RegReceiveMsgCb(&NimChatroom::onReceive, "");
    ChatRoom::RegSendMsgAckCb(&NimChatroom::onSendAck, "");
    ChatRoom::RegEnterCb(&NimChatroom::onEnter, "");
    ChatRoom::RegExitCb(ChatRoom::ExitCallback(&NimChatroom::onExit), "");
    ChatRoom::RegReceiveNotificationCb(&NimChatroom::onNotification, "");
    ChatRoom::RegLinkConditionCb(&NimChatroom::onLinkCondition, "");
    return true;
}

void NimChatroom::requestEnter(qint64 roomId) {
    nim::Plugin::ChatRoomRequestEnter(
        roomId,
        [](int errorCode, const std::string& result) {
            Json::Value payload(Json::objectValue);
            payload["error_code"] = errorCode;
            payload["result"] = result;
            ins()->notify(RoomEnterData, compact(payload));
        },
        "");
}

bool NimChatroom::enter(qint64 roomId, const char* enterData, const char* nick, const char* avatar,
                        const char* extJson) {
    // Set first: the room's events may come before Enter returns.
    currentRoomId_.store(roomId);

    // The extension goes to the room as jsoncpp read it; a text that does not
    // read is passed on as far as it was read.
    const std::string extCompact = nim::WriteJsonCompact(nim::ParseJsonText(callerText(extJson)));

    nim_chatroom::ChatRoomEnterInfo info;
    info.Set("nick", callerText(nick));
    info.Set("avatar", callerText(avatar));
    info.Set("ext", extCompact);
    info.Set("notify_ext", extCompact);
    return ChatRoom::Enter(roomId, callerText(enterData), info, "");
}

void NimChatroom::exit(qint64 roomId) {
    currentRoomId_.store(0);
    ChatRoom::Exit(roomId, "");
}

void NimChatroom::cleanup() {
    ChatRoom::Cleanup("");
}

void NimChatroom::kickMember(qint64 roomId, const QString& account, const QString& reason) {
    Json::Value notifyExt(Json::objectValue);
    notifyExt["reason"] = utf8(reason);
    Json::FastWriter writer;
    writer.omitEndingLineFeed();
    // A kick that fails is not reported.
    ChatRoom::KickMember(
        roomId, utf8(account), writer.write(notifyExt), [](std::int64_t, int) {}, "");
}

void NimChatroom::queryMembersType0(qint64 roomId, qint64 timeOffset) {
    queryMembers(roomId, kRegularMembers, timeOffset);
}

void NimChatroom::queryMembersType1(qint64 roomId, qint64 timeOffset) {
    queryMembers(roomId, kGuests, timeOffset);
}

void NimChatroom::queryMembers(qint64 roomId, int type, qint64 timeOffset) {
    nim_chatroom::ChatRoomMembersQuery query;
    query.type = type;
    query.offset = timeOffset;
    query.limit = kMemberPage;
    const NIMNotification answer = type == kGuests ? RoomMembersType1 : RoomMembersType0;
    ChatRoom::GetMembersOnline(
        roomId, query,
        [answer](std::int64_t room, int errorCode,
                 const std::list<nim_chatroom::ChatRoomMemberInfo>& members) {
            ins()->notify(answer, memberList(errorCode, room, members));
        },
        "");
}

void NimChatroom::queryMembersByIds(qint64 roomId, const QStringList& ids) {
    std::list<std::string> accounts;
    for (const QString& id : ids) {
        accounts.push_back(utf8(id));
    }
    ChatRoom::GetMembersByIdsOnline(
        roomId, accounts,
        [roomId](std::int64_t room, int errorCode,
                 const std::list<nim_chatroom::ChatRoomMemberInfo>& members) {
            if (errorCode == kSuccess && room == roomId) {
                ins()->notify(RoomMembersByIds, memberList(errorCode, roomId, members));
            }
        },
        "");
}

void NimChatroom::sendTextMsg(qint64 roomId, const char* ext, const char* text) {
    send(roomId, kTextMessage, callerText(text), callerText(ext));
}

void NimChatroom::sendCustomMsg(qint64 roomId, const char* attach) {
    send(roomId, kCustomMessage, callerText(attach), std::string());
}

void NimChatroom::sendCustomMsgString(qint64 roomId, const QString& attach) {
    send(roomId, kCustomMessage, utf8(attach), std::string());
}

// Every message gets a fresh client id; the caller learns of the message
// through its acknowledgement.
void NimChatroom::send(qint64 roomId, int type, const std::string& attach, const std::string& ext) {
    nim_chatroom::ChatRoomMessageOptions options;
    options.ext = ext;
    const std::string clientMsgId = utf8(QUuid::createUuid().toString());
    ChatRoom::SendMsg(
        roomId, ChatRoom::CreateRoomMessage(type, clientMsgId, attach, std::string(), options), "");
}

void NimChatroom::onReceive(std::int64_t roomId, const nim_chatroom::ChatRoomMessage& message) {
    NimChatroom* self = ins();
    if (self->passes(roomId)) {
        self->notify(RoomMsgReceived, fromUtf8(message.ToJsonText()));
    }
}

// The payload is the acknowledged message alone; its code is not passed on.
void NimChatroom::onSendAck(std::int64_t roomId, int,
                            const nim_chatroom::ChatRoomMessage& message) {
    NimChatroom* self = ins();
    if (self->passes(roomId)) {
        self->notify(RoomSendAck, fromUtf8(message.ToJsonText()));
    }
}

// The runtime reports every step of an enter; only the last one counts.
void NimChatroom::onEnter(std::int64_t roomId, int step, int errorCode,
                          const nim_chatroom::ChatRoomInfo& info,
                          const nim_chatroom::ChatRoomMemberInfo& myInfo) {
    if (step != kEnterStepDone) {
        return;
    }
    Json::Value payload(Json::objectValue);
    payload["error_code"] = errorCode;
    payload["info"] = info.ToJson();
    payload["my_info"] = myInfo.ToJson();
    payload["room_id"] = Json::Int64(roomId);
    payload["step"] = step;
    ins()->notify(RoomEntered, compact(payload));
}

// The room id is left as it is: the user may already be entering another room.
void NimChatroom::onExit(std::int64_t, int, int reason) {
    Json::Value payload(Json::objectValue);
    payload["exit_reason"] = reason;
    ins()->notify(RoomExited, compact(payload));
}

void NimChatroom::onNotification(std::int64_t roomId,
                                 const nim_chatroom::ChatRoomNotification& notification) {
    NimChatroom* self = ins();
    if (self->passes(roomId)) {
        self->notify(RoomNotification, fromUtf8(notification.ToJsonText()));
    }
}

void NimChatroom::onLinkCondition(std::int64_t, int condition) {
    Json::Value payload(Json::objectValue);
    payload["condition"] = condition;
    ins()->notify(RoomLinkCondition, compact(payload));
}

}  // namespace QNIM
