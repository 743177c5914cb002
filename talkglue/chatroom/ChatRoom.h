/*
 * Declares ChatRoom, a class with static methods only and no data members, wrapping the chat-room
 * runtime. Its std::function aliases fix the arguments each event or result is delivered with.
 * Init must succeed before any other call; Cleanup ends the runtime and unloads it. Events come
 * through the Reg*Cb registrations, which persist until replaced or cleared, while each
 * asynchronous query or change takes its own callback. Several aliases name the same type, such as
 * TempMuteMemberCallback and SetMemberAttributeCallback, and the implementation relies on that to
 * share result handlers.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>

#include "chatroom/ChatRoomAnonymousEnterInfo.h"
#include "chatroom/ChatRoomDef.h"
#include "chatroom/ChatRoomEnterInfo.h"
#include "chatroom/ChatRoomHistoryQuery.h"
#include "chatroom/ChatRoomInfo.h"
#include "chatroom/ChatRoomMemberAttributeUpdate.h"
#include "chatroom/ChatRoomMemberInfo.h"
#include "chatroom/ChatRoomMembersQuery.h"
#include "chatroom/ChatRoomMessage.h"
#include "chatroom/ChatRoomMessageOptions.h"
#include "chatroom/ChatRoomNotification.h"
#include "chatroom/ChatRoomQueueElement.h"
#include "chatroom/NIMChatRoomExitReasonInfo.h"
#include "chatroom/RobotInfo.h"

namespace nim_chatroom {

// The chat-room runtime's functions ("nim_chatroom_*"), one static wrapper
// each. Results and events arrive on the runtime's threads, at the callback
// given to the request or to the registration of that kind. A missing runtime
// function prints "function [ %s ] not found \n" and nothing follows.
class ChatRoom {
public:
    using EnterCallback =
        std::function<void(std::int64_t roomId, NIMChatRoomEnterStep step, int errorCode,
                           const ChatRoomInfo& info, const ChatRoomMemberInfo& myInfo)>;
    using ExitCallback =
        std::function<void(std::int64_t roomId, int errorCode, NIMChatRoomExitReason reason)>;
    using ExitCallbackWithReasonInfo = std::function<void(
        std::int64_t roomId, int errorCode, const NIMChatRoomExitReasonInfo& reasonInfo)>;
    using SendMsgAckCallback =
        std::function<void(std::int64_t roomId, int errorCode, const ChatRoomMessage& message)>;
    using ReceiveMsgCallback =
        std::function<void(std::int64_t roomId, const ChatRoomMessage& message)>;
    using ReceiveMsgsCallback =
        std::function<void(std::int64_t roomId, const std::list<ChatRoomMessage>& messages)>;
    using NotificationCallback =
        std::function<void(std::int64_t roomId, const ChatRoomNotification& notification)>;
    using LinkConditionCallback =
        std::function<void(std::int64_t roomId, NIMChatRoomLinkCondition condition)>;

    using GetMembersCallback = std::function<void(std::int64_t roomId, int errorCode,
                                                  const std::list<ChatRoomMemberInfo>& members)>;
    using GetMsgHistoryCallback = std::function<void(std::int64_t roomId, int errorCode,
                                                     const std::list<ChatRoomMessage>& messages)>;
    using SetMemberAttributeCallback =
        std::function<void(std::int64_t roomId, int errorCode, const ChatRoomMemberInfo& member)>;
    using GetChatRoomInfoCallback =
        std::function<void(std::int64_t roomId, int errorCode, const ChatRoomInfo& info)>;
    using KickMemberCallback = std::function<void(std::int64_t roomId, int errorCode)>;
    using TempMuteMemberCallback = SetMemberAttributeCallback;
    using UpdateRoomInfoCallback = KickMemberCallback;
    using UpdateMyRoleCallback = KickMemberCallback;
    using QueueOfferCallback = KickMemberCallback;
    using QueuePollCallback = std::function<void(std::int64_t roomId, int errorCode,
                                                 const ChatRoomQueueElement& element)>;
    using QueueListCallback = std::function<void(std::int64_t roomId, int errorCode,
                                                 const std::list<ChatRoomQueueElement>& elements)>;
    using QueueHeaderCallback = QueuePollCallback;
    using QueueDropCallback = KickMemberCallback;
    using BatchUpdateCallback =
        std::function<void(std::int64_t roomId, int errorCode, const std::list<std::string>& keys)>;
    using GetRobotInfoCallback =
        std::function<void(NIMResCode resCode, const std::list<RobotInfo>& robots)>;

    // Start and end. Init loads installDir + "nim_chatroom.dll" (installDir is ""
    // or ends in '/') and returns false, silently, when that fails.
    static bool Init(const std::string& installDir, const std::string& jsonExtension);
    // Ends the runtime, unloads it and destroys the shared instance; without a prior Init it does
    // nothing.
    static void Cleanup(const std::string& jsonExtension);
    // Returns the runtime's login state for roomId as a plain int.
    static int GetLoginState(std::int64_t roomId, const std::string& jsonExtension);
    // Strings go to the runtime as C text, so an empty host or user is passed as empty text.
    static void SetProxy(int type, const std::string& host, int port, const std::string& user,
                         const std::string& password);
    // batch is passed to the runtime as its bool flag, together with the extension text.
    static void SetMsgsBatchReport(bool batch, const std::string& jsonExtension);

    // Registrations: the last callback registered of each kind receives the
    // events; both exit forms share one runtime registration.
    static void RegEnterCb(const EnterCallback& callback, const std::string& jsonExtension);
    // Both overloads use the runtime's one exit registration but keep separate holders; only the
    // reason-info form carries the event's extension text, as notify_ext.
    static void RegExitCb(const ExitCallback& callback, const std::string& jsonExtension);
    static void RegExitCb(const ExitCallbackWithReasonInfo& callback,
                          const std::string& jsonExtension);
    // Acks arrive even when the result text does not read, with a default message next to the
    // error code.
    static void RegSendMsgAckCb(const SendMsgAckCallback& callback,
                                const std::string& jsonExtension);
    // A message whose text is not a JSON object or null is dropped before it reaches the callback.
    static void RegReceiveMsgCb(const ReceiveMsgCallback& callback,
                                const std::string& jsonExtension);
    // A batch that fails to parse is dropped whole.
    static void RegReceiveMsgsCb(const ReceiveMsgsCallback& callback,
                                 const std::string& jsonExtension);
    static void RegReceiveNotificationCb(const NotificationCallback& callback,
                                         const std::string& jsonExtension);
    // Delivers the runtime's link condition cast to NIMChatRoomLinkCondition.
    static void RegLinkConditionCb(const LinkConditionCallback& callback,
                                   const std::string& jsonExtension);
    // Empties every registration; the runtime keeps calling, and nothing answers.
    static void UnregisterAllCb();

    // Entering reports through the enter registration, sending through the
    // send-acknowledgement registration, leaving through the exit registration.
    static bool Enter(std::int64_t roomId, const std::string& enterData,
                      const ChatRoomEnterInfo& info, const std::string& jsonExtension);
    // Returns the runtime's answer to the request itself, not the outcome of entering.
    static bool EnterWithAnonymity(std::int64_t roomId, const ChatRoomAnonymousEnterInfo& anonymity,
                                   const ChatRoomEnterInfo& info, const std::string& jsonExtension);
    static void Exit(std::int64_t roomId, const std::string& jsonExtension);
    // msgJson is passed through untouched; CreateRoomMessage produces a text of this kind.
    static void SendMsg(std::int64_t roomId, const std::string& msgJson,
                        const std::string& jsonExtension);
    // The text of a message to send; room, sender and time are the runtime's.
    static std::string CreateRoomMessage(int msgType, const std::string& clientMsgId,
                                         const std::string& attach, const std::string& body,
                                         const ChatRoomMessageOptions& options);

    // One-shot queries and changes: the callback is called once.
    static void GetMembersOnline(std::int64_t roomId, const ChatRoomMembersQuery& query,
                                 const GetMembersCallback& callback,
                                 const std::string& jsonExtension);
    // ids are sent as one JSON text, and the results come back as member records.
    static void GetMembersByIdsOnline(std::int64_t roomId, const std::list<std::string>& ids,
                                      const GetMembersCallback& callback,
                                      const std::string& jsonExtension);
    // Messages come back as a list read from the runtime's text.
    static void GetMsgHistoryOnline(std::int64_t roomId, const ChatRoomHistoryQuery& query,
                                    const GetMsgHistoryCallback& callback,
                                    const std::string& jsonExtension);
    // The callback receives the member record the runtime returns, default-built when that text is
    // not a JSON object.
    static void SetMemberAttribute(std::int64_t roomId, const ChatRoomMemberAttributeUpdate& update,
                                   const SetMemberAttributeCallback& callback,
                                   const std::string& jsonExtension);
    // Room info is default-built when the runtime's text is not a JSON object.
    static void GetInfo(std::int64_t roomId, const GetChatRoomInfoCallback& callback,
                        const std::string& jsonExtension);
    // Answered with a bare error code; notifyExt goes to the runtime as given.
    static void KickMember(std::int64_t roomId, const std::string& accountId,
                           const std::string& notifyExt, const KickMemberCallback& callback,
                           const std::string& jsonExtension);
    // needNotify reaches the runtime as 1 or 0, and the answer is read as a member record, the
    // same shape as for SetMemberAttribute.
    static void TempMuteMember(std::int64_t roomId, const std::string& accountId,
                               std::int64_t duration, bool needNotify, const std::string& notifyExt,
                               const TempMuteMemberCallback& callback,
                               const std::string& jsonExtension);
    // info is serialised through its ToJson before the call, and only an error code comes back.
    static void UpdateRoomInfo(std::int64_t roomId, const ChatRoomInfo& info, bool needNotify,
                               const std::string& notifyExt, const UpdateRoomInfoCallback& callback,
                               const std::string& jsonExtension);
    // Same pattern as UpdateRoomInfo, with the member record as the text sent.
    static void UpdateMyRole(std::int64_t roomId, const ChatRoomMemberInfo& info, bool needNotify,
                             const std::string& notifyExt, const UpdateMyRoleCallback& callback,
                             const std::string& jsonExtension);
    // The element's key and value are sent as separate texts.
    static void QueueOffer(std::int64_t roomId, const ChatRoomQueueElement& element,
                           const QueueOfferCallback& callback, const std::string& jsonExtension);
    // A result text that is not a JSON object yields a default element.
    static void QueuePoll(std::int64_t roomId, const std::string& key,
                          const QueuePollCallback& callback, const std::string& jsonExtension);
    // Each array item of the result becomes an element with its key and value; a result that is
    // not an array gives an empty list.
    static void QueueList(std::int64_t roomId, const QueueListCallback& callback,
                          const std::string& jsonExtension);
    // Shares its callback type and result reader with QueuePoll.
    static void QueueHeader(std::int64_t roomId, const QueueHeaderCallback& callback,
                            const std::string& jsonExtension);
    static void QueueDrop(std::int64_t roomId, const QueueDropCallback& callback,
                          const std::string& jsonExtension);
    // elements is sent as a JSON text of the map, and the callback gets the list of keys read from
    // the runtime's answer.
    static void BatchUpdate(std::int64_t roomId, const std::map<std::string, std::string>& elements,
                            bool needNotify, const std::string& notifyExt,
                            const BatchUpdateCallback& callback, const std::string& jsonExtension);
    // Robot results carry no room id; resCode comes first.
    static void GetRobots(std::int64_t roomId, std::int64_t timetag,
                          const GetRobotInfoCallback& callback, const std::string& jsonExtension);
    // Blocking: the runtime answers before returning.
    static std::list<RobotInfo> QueryAllRobotsBlock(std::int64_t roomId,
                                                    const std::string& jsonExtension);
    // The runtime's returned text is copied before parsing and is not freed here.
    static RobotInfo QueryRobotByAccidBlock(std::int64_t roomId, const std::string& accid,
                                            const std::string& jsonExtension);
};

}  // namespace nim_chatroom
