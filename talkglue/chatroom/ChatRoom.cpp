/*
 * Binds the ChatRoom static methods to the chat-room runtime's C functions, which are looked up by
 * name through Runtime (CallPattern over the SDKInstance singleton). Plain calls pass their
 * strings as C text. A registration stores its std::function in a holder for its callback type and
 * gives the runtime a trampoline; the trampoline parses the JSON text and calls back through
 * RunHeld. Each one-shot request passes its callback with a trampoline built from onResult or
 * onCode, which calls through RunOnce. Init must run first, because it creates and loads the
 * instance every other call goes through; Cleanup ends the runtime, unloads it and destroys that
 * instance.
 */
#include "chatroom/ChatRoom.h"

#include "chatroom/ChatRoomJson.h"
#include "chatroom/ChatRoomParse.h"
#include "chatroom/JsonRead.h"
#include "chatroom/SDKInstance.h"
#include "sdk/CallPattern.h"
#include "sdk/Convert.h"

namespace nim_chatroom {

namespace {

using Runtime = nim::detail::CallPattern<SDKInstance>;
using nim::SafeString;
using nim::detail::Holder;
using nim::detail::RunHeld;
using nim::detail::RunOnce;

// C callback shapes of the chat-room runtime; each ends with the extension
// text and the user data.
using EnterCb = void (*)(std::int64_t roomId, int step, int errorCode, const char* result,
                         const char* ext, const void* userData);
using ExitCb = void (*)(std::int64_t roomId, int errorCode, int reason, const char* ext,
                        const void* userData);
using ResultCb = void (*)(std::int64_t roomId, int errorCode, const char* result, const char* ext,
                          const void* userData);
using ContentCb = void (*)(std::int64_t roomId, const char* content, const char* ext,
                           const void* userData);
using LinkConditionCb = void (*)(std::int64_t roomId, int condition, const char* ext,
                                 const void* userData);
using CodeCb = void (*)(std::int64_t roomId, int errorCode, const char* ext, const void* userData);
using RobotsCb = void (*)(int resCode, const char* result, const char* ext, const void* userData);

// Signature of every nim_chatroom_reg_* function, with Cb as the trampoline type, so this one
// alias covers each registration kind.
template <class Cb>
using RegFn = void (*)(const char* jsonExtension, Cb cb, const void* userData);

using InitFn = bool (*)(const char* jsonExtension);
using CleanupFn = void (*)(const char* jsonExtension);
using GetLoginStateFn = int (*)(std::int64_t roomId, const char* jsonExtension);
using SetProxyFn = void (*)(int type, const char* host, int port, const char* user,
                            const char* password);
using SetMsgsBatchReportFn = void (*)(bool batch, const char* jsonExtension);
using EnterFn = bool (*)(std::int64_t roomId, const char* enterData, const char* info,
                         const char* jsonExtension);
using ExitFn = void (*)(std::int64_t roomId, const char* jsonExtension);
using SendMsgFn = void (*)(std::int64_t roomId, const char* msg, const char* jsonExtension);
// (roomId, parameter text, jsonExtension, cb, user data)
using TextRequestFn = void (*)(std::int64_t roomId, const char* text, const char* jsonExtension,
                               ResultCb cb, const void* userData);
// (roomId, jsonExtension, cb, user data)
template <class Cb>
using RoomRequestFn = void (*)(std::int64_t roomId, const char* jsonExtension, Cb cb,
                               const void* userData);
using KickMemberFn = void (*)(std::int64_t roomId, const char* accountId, const char* notifyExt,
                              const char* jsonExtension, CodeCb cb, const void* userData);
using TempMuteMemberFn = void (*)(std::int64_t roomId, const char* accountId, std::int64_t duration,
                                  int needNotify, const char* notifyExt, const char* jsonExtension,
                                  ResultCb cb, const void* userData);
// (roomId, record text, needNotify, notifyExt, jsonExtension, cb, user data)
template <class Cb>
using NotifyingUpdateFn = void (*)(std::int64_t roomId, const char* text, int needNotify,
                                   const char* notifyExt, const char* jsonExtension, Cb cb,
                                   const void* userData);
using QueueOfferFn = void (*)(std::int64_t roomId, const char* key, const char* value,
                              const char* jsonExtension, CodeCb cb, const void* userData);
using GetRobotsFn = void (*)(std::int64_t roomId, std::int64_t timetag, const char* jsonExtension,
                             RobotsCb cb, const void* userData);
using QueryAllRobotsFn = const char* (*)(std::int64_t roomId, const char* jsonExtension);
using QueryRobotFn = const char* (*)(std::int64_t roomId, const char* accid,
                                     const char* jsonExtension);

// One holder per registration kind; every kind has its own callback type.
template <class F>
Holder<F>& holder() {
    // A function-local static, so each instantiation gets its own holder, created on first use
    // with the language's thread-safe static initialisation. The key is the callback type, so two
    // kinds that alias the same std::function type would end up sharing one holder.
    static auto& held = nim::detail::MakeHolder<F>();
    return held;
}

// A text the runtime handed over that reads as a record: an object, or null
// (whose members all read as absent).
bool parseRecord(const char* text, Json::Value& value) {
    // Accepts null as well as objects, so a runtime text reading null still yields a default-built
    // record. Arrays, numbers and text that fails to parse are rejected.
    return ParseJsonValue(SafeString(text), value) && (value.isObject() || value.isNull());
}

// Registrations.

void onEnter(std::int64_t roomId, int step, int errorCode, const char* result, const char*,
             const void* userData) {
    // Without user data no stored callback can be reached, so the event is dropped.
    if (!userData) {
        return;
    }
    ChatRoomInfo info;
    ChatRoomMemberInfo myInfo;
    // The parse outcome is not checked: on unreadable text the callback still fires with whatever
    // info and myInfo hold, so every enter step is reported.
    ParseChatRoomEnterResult(SafeString(result), info, myInfo);
    // step arrives as an int and is cast straight to the enum with no range check.
    RunHeld<ChatRoom::EnterCallback>(userData, roomId, static_cast<NIMChatRoomEnterStep>(step),
                                     errorCode, info, myInfo);
}

// reason is cast straight to NIMChatRoomExitReason, and the extension text is ignored.
void onExit(std::int64_t roomId, int errorCode, int reason, const char*, const void* userData) {
    RunHeld<ChatRoom::ExitCallback>(userData, roomId, errorCode,
                                    static_cast<NIMChatRoomExitReason>(reason));
}

// Takes the same runtime exit shape as onExit but keeps the extension text, passing it as
// notify_ext next to the raw reason code.
void onExitWithReasonInfo(std::int64_t roomId, int errorCode, int reason, const char* ext,
                          const void* userData) {
    if (!userData) {
        return;
    }
    NIMChatRoomExitReasonInfo info;
    info.code = reason;
    info.notify_ext = SafeString(ext);
    RunHeld<ChatRoom::ExitCallbackWithReasonInfo>(userData, roomId, errorCode, info);
}

void onSendMsgAck(std::int64_t roomId, int errorCode, const char* result, const char*,
                  const void* userData) {
    if (!userData) {
        return;
    }
    // A text that does not read leaves the default message, room -1.
    ChatRoomMessage message;
    Json::Value value;
    // If the text fails to read, the default message stays but the ack is still delivered, unlike
    // onReceiveMsg, so the sender always learns the error code.
    if (parseRecord(result, value)) {
        message.FromJson(value);
    }
    RunHeld<ChatRoom::SendMsgAckCallback>(userData, roomId, errorCode, message);
}

void onReceiveMsg(std::int64_t roomId, const char* content, const char*, const void* userData) {
    Json::Value value;
    // One test does both checks: without user data, or with a text that is not a record, the event
    // is dropped entirely and the callback never sees a half-read message.
    if (!userData || !parseRecord(content, value)) {
        return;
    }
    ChatRoomMessage message;
    message.FromJson(value);
    RunHeld<ChatRoom::ReceiveMsgCallback>(userData, roomId, message);
}

void onReceiveMsgs(std::int64_t roomId, const char* content, const char*, const void* userData) {
    std::list<ChatRoomMessage> messages;
    // A list that fails to parse drops the whole batch; nothing partial is delivered.
    if (!userData || !ParseMessageList(SafeString(content), messages)) {
        return;
    }
    RunHeld<ChatRoom::ReceiveMsgsCallback>(userData, roomId, messages);
}

void onNotification(std::int64_t roomId, const char* content, const char*, const void* userData) {
    Json::Value value;
    // Same rule as onReceiveMsg: a text that is not an object or null drops the notification.
    if (!userData || !parseRecord(content, value)) {
        return;
    }
    ChatRoomNotification notification;
    notification.FromJson(value);
    RunHeld<ChatRoom::NotificationCallback>(userData, roomId, notification);
}

void onLinkCondition(std::int64_t roomId, int condition, const char*, const void* userData) {
    // condition is cast to NIMChatRoomLinkCondition with no range check.
    RunHeld<ChatRoom::LinkConditionCallback>(userData, roomId,
                                             static_cast<NIMChatRoomLinkCondition>(condition));
}

// One-shot results: the result text read into the record of the shape, the
// callback called once whatever the text held, and its copy released.

template <class F, class Record, void (*Read)(const char*, Record&)>
void onResult(std::int64_t roomId, int errorCode, const char* result, const char*,
              const void* userData) {
    // Without user data the request's callback copy cannot be reached, so there is nothing to call
    // or release.
    if (!userData) {
        return;
    }
    Record record;
    // Read fills record from the text. readRecord, readElement and readElements leave it
    // default-built or empty when the text has the wrong shape. For example, readElements given an
    // object yields an empty list, delivered with the runtime's errorCode.
    Read(result, record);
    RunOnce<F>(userData, roomId, errorCode, record);
}

template <class F>
void onCode(std::int64_t roomId, int errorCode, const char*, const void* userData) {
    // For requests whose only answer is an error code; the extension text is ignored.
    RunOnce<F>(userData, roomId, errorCode);
}

// Robot results carry no room id, so resCode goes through as the callback's first argument.
void onRobots(int resCode, const char* result, const char*, const void* userData) {
    if (!userData) {
        return;
    }
    std::list<RobotInfo> robots;
    // The parse outcome is not checked; the callback is called once with the list as
    // ParseRobotList left it.
    ParseRobotList(SafeString(result), robots);
    RunOnce<ChatRoom::GetRobotInfoCallback>(userData, resCode, robots);
}

void readMembers(const char* text, std::list<ChatRoomMemberInfo>& members) {
    // The parse outcome is not checked; the list goes to the callback as ParseMemberList left it.
    ParseMemberList(SafeString(text), members);
}

void readMessages(const char* text, std::list<ChatRoomMessage>& messages) {
    ParseMessageList(SafeString(text), messages);
}

template <class Record>
void readRecord(const char* text, Record& record) {
    Json::Value value;
    // Only an object is read. Null, arrays or unparsable text leave the record default-built,
    // which is stricter than parseRecord.
    if (ParseJsonValue(SafeString(text), value) && value.isObject()) {
        record.FromJson(value);
    }
}

// Only the key and value members are read, for example {"key":"k1","value":"v1","x":3} gives key
// k1 and value v1, and x is ignored.
ChatRoomQueueElement toElement(const Json::Value& value) {
    ChatRoomQueueElement element;
    element.key = detail::Text(value, "key");
    element.value = detail::Text(value, "value");
    return element;
}

void readElement(const char* text, ChatRoomQueueElement& element) {
    Json::Value value;
    if (ParseJsonValue(SafeString(text), value) && value.isObject()) {
        element = toElement(value);
    }
}

// Each array item becomes one element in order, for example
// [{"key":"a","value":"1"},{"key":"b","value":"2"}] gives a and then b. A text that is not an
// array leaves the list empty.
void readElements(const char* text, std::list<ChatRoomQueueElement>& elements) {
    Json::Value value;
    if (ParseJsonValue(SafeString(text), value) && value.isArray()) {
        for (const auto& item : value) {
            elements.push_back(toElement(item));
        }
    }
}

void readKeys(const char* text, std::list<std::string>& keys) {
    Json::Value value;
    // No shape check here, unlike readElements: every value that parses is handed to
    // JsonArrayToStringList.
    if (ParseJsonValue(SafeString(text), value)) {
        JsonArrayToStringList(value, keys);
    }
}

using C = ChatRoom;
// Each constant is one onResult instantiation whose signature matches ResultCb, so it can be
// handed to the runtime as a plain C function pointer. Its F must equal the request's callback
// type; for TempMuteMember and QueueHeader that holds only through the header's aliases.
constexpr auto onMembers =
    &onResult<C::GetMembersCallback, std::list<ChatRoomMemberInfo>, &readMembers>;
constexpr auto onMessages =
    &onResult<C::GetMsgHistoryCallback, std::list<ChatRoomMessage>, &readMessages>;
constexpr auto onMember =
    &onResult<C::SetMemberAttributeCallback, ChatRoomMemberInfo, &readRecord<ChatRoomMemberInfo>>;
constexpr auto onRoom =
    &onResult<C::GetChatRoomInfoCallback, ChatRoomInfo, &readRecord<ChatRoomInfo>>;
// Serves both QueuePoll and QueueHeader, whose callback types are the same alias.
constexpr auto onElement = &onResult<C::QueuePollCallback, ChatRoomQueueElement, &readElement>;
constexpr auto onElements =
    &onResult<C::QueueListCallback, std::list<ChatRoomQueueElement>, &readElements>;
constexpr auto onKeys = &onResult<C::BatchUpdateCallback, std::list<std::string>, &readKeys>;
// Matches CodeCb and serves each request answered by a bare error code: kick, room-info and role
// updates, queue offer and queue drop, all aliases of KickMemberCallback.
constexpr auto onPlain = &onCode<C::KickMemberCallback>;

}  // namespace

// Start and end.

bool ChatRoom::Init(const std::string& installDir, const std::string& jsonExtension) {
    // The instance is created only when none exists; a repeated Init reuses it and calls Load on
    // it again.
    if (!SDKInstance::Instance()) {
        SDKInstance::SetInstance(new SDKInstance);
    }
    // A failed load returns false and leaves the instance in place for a later Init to reuse.
    if (!SDKInstance::Instance()->Load(installDir.c_str())) {
        return false;
    }
    // The runtime's own answer is not looked at: it reports problems through events.
    Runtime::Call<InitFn>("nim_chatroom_init", jsonExtension.c_str());
    // Reached only after both the load and the runtime's init call.
    SDKInstance::Instance()->KeepDoCallback();
    return true;
}

void ChatRoom::Cleanup(const std::string& jsonExtension) {
    SDKInstance* sdk = SDKInstance::Instance();
    if (!sdk) {
        // Nothing was initialised, so there is nothing to end or unload.
        return;
    }
    // The runtime's cleanup runs before Unload, while its functions are still loaded; in the other
    // order there would be nothing left to call.
    Runtime::Call<CleanupFn>("nim_chatroom_cleanup", jsonExtension.c_str());
    sdk->Unload();
    // The singleton is cleared before the delete so Instance() no longer hands out the pointer
    // being freed, and a later Init builds a fresh instance.
    SDKInstance::SetInstance(nullptr);
    delete sdk;
}

int ChatRoom::GetLoginState(std::int64_t roomId, const std::string& jsonExtension) {
    // Returns the runtime's int unchanged; no mapping of the values happens here.
    return Runtime::Call<GetLoginStateFn>("nim_chatroom_get_login_state", roomId,
                                          jsonExtension.c_str());
}

void ChatRoom::SetProxy(int type, const std::string& host, int port, const std::string& user,
                        const std::string& password) {
    // An empty std::string goes through as empty C text, never as a null pointer, because c_str
    // always yields a terminated string.
    Runtime::Call<SetProxyFn>("nim_chatroom_set_proxy", type, host.c_str(), port, user.c_str(),
                              password.c_str());
}

void ChatRoom::SetMsgsBatchReport(bool batch, const std::string& jsonExtension) {
    Runtime::Call<SetMsgsBatchReportFn>("nim_chatroom_set_msgs_batch_report", batch,
                                        jsonExtension.c_str());
}

// Registrations.

void ChatRoom::RegEnterCb(const EnterCallback& callback, const std::string& jsonExtension) {
    // The holder keeps the std::function, and the runtime sees only the onEnter trampoline and the
    // user data that leads back to it.
    Runtime::Register<RegFn<EnterCb>>("nim_chatroom_reg_enter_cb", holder<EnterCallback>(),
                                      callback, &onEnter, jsonExtension.c_str());
}

void ChatRoom::RegExitCb(const ExitCallback& callback, const std::string& jsonExtension) {
    Runtime::Register<RegFn<ExitCb>>("nim_chatroom_reg_exit_cb", holder<ExitCallback>(), callback,
                                     &onExit, jsonExtension.c_str());
}

void ChatRoom::RegExitCb(const ExitCallbackWithReasonInfo& callback,
                         const std::string& jsonExtension) {
    // Same runtime registration name as the other RegExitCb, but with a separate holder and
    // trampoline, so the two forms are stored apart.
    Runtime::Register<RegFn<ExitCb>>("nim_chatroom_reg_exit_cb",
                                     holder<ExitCallbackWithReasonInfo>(), callback,
                                     &onExitWithReasonInfo, jsonExtension.c_str());
}

void ChatRoom::RegSendMsgAckCb(const SendMsgAckCallback& callback,
                               const std::string& jsonExtension) {
    // onSendMsgAck delivers even on unreadable text, so each ack carries its error code.
    Runtime::Register<RegFn<ResultCb>>("nim_chatroom_reg_send_msg_ack_cb",
                                       holder<SendMsgAckCallback>(), callback, &onSendMsgAck,
                                       jsonExtension.c_str());
}

void ChatRoom::RegReceiveMsgCb(const ReceiveMsgCallback& callback,
                               const std::string& jsonExtension) {
    // Single messages and batches use the same ContentCb shape but different trampolines and
    // holders.
    Runtime::Register<RegFn<ContentCb>>("nim_chatroom_reg_receive_msg_cb",
                                        holder<ReceiveMsgCallback>(), callback, &onReceiveMsg,
                                        jsonExtension.c_str());
}

void ChatRoom::RegReceiveMsgsCb(const ReceiveMsgsCallback& callback,
                                const std::string& jsonExtension) {
    Runtime::Register<RegFn<ContentCb>>("nim_chatroom_reg_receive_msgs_cb",
                                        holder<ReceiveMsgsCallback>(), callback, &onReceiveMsgs,
                                        jsonExtension.c_str());
}

void ChatRoom::RegReceiveNotificationCb(const NotificationCallback& callback,
                                        const std::string& jsonExtension) {
    Runtime::Register<RegFn<ContentCb>>("nim_chatroom_reg_receive_notification_cb",
                                        holder<NotificationCallback>(), callback, &onNotification,
                                        jsonExtension.c_str());
}

void ChatRoom::RegLinkConditionCb(const LinkConditionCallback& callback,
                                  const std::string& jsonExtension) {
    // The trampoline casts the runtime's int condition to the enum before the callback sees it.
    Runtime::Register<RegFn<LinkConditionCb>>("nim_chatroom_reg_link_condition_cb",
                                              holder<LinkConditionCallback>(), callback,
                                              &onLinkCondition, jsonExtension.c_str());
}

void ChatRoom::UnregisterAllCb() {
    // One Clear per registration kind; any kind added above needs its holder cleared here too.
    holder<EnterCallback>().Clear();
    holder<ExitCallback>().Clear();
    holder<ExitCallbackWithReasonInfo>().Clear();
    holder<SendMsgAckCallback>().Clear();
    holder<ReceiveMsgCallback>().Clear();
    holder<ReceiveMsgsCallback>().Clear();
    holder<NotificationCallback>().Clear();
    holder<LinkConditionCallback>().Clear();
}

// Entering, leaving and sending.

bool ChatRoom::Enter(std::int64_t roomId, const std::string& enterData,
                     const ChatRoomEnterInfo& info, const std::string& jsonExtension) {
    // info.ToJsonText() is a temporary that lives to the end of this full expression, so its c_str
    // stays valid for the whole runtime call. Storing that pointer in a variable before the call
    // would leave it dangling.
    return Runtime::Call<EnterFn>("nim_chatroom_enter", roomId, enterData.c_str(),
                                  info.ToJsonText().c_str(), jsonExtension.c_str());
}

bool ChatRoom::EnterWithAnonymity(std::int64_t roomId, const ChatRoomAnonymousEnterInfo& anonymity,
                                  const ChatRoomEnterInfo& info, const std::string& jsonExtension) {
    // The anonymous form sends the serialised anonymity record in place of enterData; both texts
    // are temporaries that are valid only during the call.
    return Runtime::Call<EnterFn>("nim_chatroom_enter_with_anoymity", roomId,
                                  anonymity.ToJsonText().c_str(), info.ToJsonText().c_str(),
                                  jsonExtension.c_str());
}

void ChatRoom::Exit(std::int64_t roomId, const std::string& jsonExtension) {
    Runtime::Call<ExitFn>("nim_chatroom_exit", roomId, jsonExtension.c_str());
}

void ChatRoom::SendMsg(std::int64_t roomId, const std::string& msgJson,
                       const std::string& jsonExtension) {
    // msgJson goes through unchanged; CreateRoomMessage builds such a text.
    Runtime::Call<SendMsgFn>("nim_chatroom_send_msg", roomId, msgJson.c_str(),
                             jsonExtension.c_str());
}

std::string ChatRoom::CreateRoomMessage(int msgType, const std::string& clientMsgId,
                                        const std::string& attach, const std::string& body,
                                        const ChatRoomMessageOptions& options) {
    // For example, type 0, id "c1", empty attach and body "hi" give msg_type 0, msg_attach "",
    // client_msg_id "c1" and body "hi", followed by the options' members.
    Json::Value value;
    value["msg_type"] = msgType;
    value["msg_attach"] = attach;
    value["client_msg_id"] = clientMsgId;
    value["body"] = body;
    // The options add their members to the same object after the four fixed fields, and the whole
    // object is then written as compact text.
    options.ToJson(value);
    return WriteJsonCompact(value);
}

// Queries and changes.

void ChatRoom::GetMembersOnline(std::int64_t roomId, const ChatRoomMembersQuery& query,
                                const GetMembersCallback& callback,
                                const std::string& jsonExtension) {
    // CallAsync takes the callback and its onMembers trampoline first, then the runtime's own
    // arguments in order.
    Runtime::CallAsync<TextRequestFn>("nim_chatroom_get_members_online_async", callback, onMembers,
                                      roomId, query.ToJsonText().c_str(), jsonExtension.c_str());
}

void ChatRoom::GetMembersByIdsOnline(std::int64_t roomId, const std::list<std::string>& ids,
                                     const GetMembersCallback& callback,
                                     const std::string& jsonExtension) {
    std::string idsText;
    // The id list is turned into JSON text before the call, because the runtime takes one text
    // parameter.
    StringListToJsonText(ids, idsText);
    Runtime::CallAsync<TextRequestFn>("nim_chatroom_get_members_by_ids_online_async", callback,
                                      onMembers, roomId, idsText.c_str(), jsonExtension.c_str());
}

void ChatRoom::GetMsgHistoryOnline(std::int64_t roomId, const ChatRoomHistoryQuery& query,
                                   const GetMsgHistoryCallback& callback,
                                   const std::string& jsonExtension) {
    Runtime::CallAsync<TextRequestFn>("nim_chatroom_get_msg_history_online_async", callback,
                                      onMessages, roomId, query.ToJsonText().c_str(),
                                      jsonExtension.c_str());
}

void ChatRoom::SetMemberAttribute(std::int64_t roomId, const ChatRoomMemberAttributeUpdate& update,
                                  const SetMemberAttributeCallback& callback,
                                  const std::string& jsonExtension) {
    // The answer is read as a member record through readRecord, so a result that is not an object
    // gives a default-built member.
    Runtime::CallAsync<TextRequestFn>("nim_chatroom_set_member_attribute_async", callback, onMember,
                                      roomId, update.ToJsonText().c_str(), jsonExtension.c_str());
}

void ChatRoom::GetInfo(std::int64_t roomId, const GetChatRoomInfoCallback& callback,
                       const std::string& jsonExtension) {
    // The room's info is read as a record; a result that is not an object gives default-built info
    // with the runtime's code.
    Runtime::CallAsync<RoomRequestFn<ResultCb>>("nim_chatroom_get_info_async", callback, onRoom,
                                                roomId, jsonExtension.c_str());
}

void ChatRoom::KickMember(std::int64_t roomId, const std::string& accountId,
                          const std::string& notifyExt, const KickMemberCallback& callback,
                          const std::string& jsonExtension) {
    Runtime::CallAsync<KickMemberFn>("nim_chatroom_kick_member_async", callback, onPlain, roomId,
                                     accountId.c_str(), notifyExt.c_str(), jsonExtension.c_str());
}

void ChatRoom::TempMuteMember(std::int64_t roomId, const std::string& accountId,
                              std::int64_t duration, bool needNotify, const std::string& notifyExt,
                              const TempMuteMemberCallback& callback,
                              const std::string& jsonExtension) {
    // Shares onMember with SetMemberAttribute because TempMuteMemberCallback is the same alias;
    // needNotify becomes 1 or 0 for the runtime's int parameter.
    Runtime::CallAsync<TempMuteMemberFn>("nim_chatroom_temp_mute_member_async", callback, onMember,
                                         roomId, accountId.c_str(), duration, needNotify ? 1 : 0,
                                         notifyExt.c_str(), jsonExtension.c_str());
}

void ChatRoom::UpdateRoomInfo(std::int64_t roomId, const ChatRoomInfo& info, bool needNotify,
                              const std::string& notifyExt, const UpdateRoomInfoCallback& callback,
                              const std::string& jsonExtension) {
    // info.ToJson() yields the record text passed through c_str, and the only answer is a bare
    // code through onPlain.
    Runtime::CallAsync<NotifyingUpdateFn<CodeCb>>(
        "nim_chatroom_update_room_info_async", callback, onPlain, roomId, info.ToJson().c_str(),
        needNotify ? 1 : 0, notifyExt.c_str(), jsonExtension.c_str());
}

void ChatRoom::UpdateMyRole(std::int64_t roomId, const ChatRoomMemberInfo& info, bool needNotify,
                            const std::string& notifyExt, const UpdateMyRoleCallback& callback,
                            const std::string& jsonExtension) {
    Runtime::CallAsync<NotifyingUpdateFn<CodeCb>>(
        "nim_chatroom_update_my_role_async", callback, onPlain, roomId, info.ToJson().c_str(),
        needNotify ? 1 : 0, notifyExt.c_str(), jsonExtension.c_str());
}

void ChatRoom::QueueOffer(std::int64_t roomId, const ChatRoomQueueElement& element,
                          const QueueOfferCallback& callback, const std::string& jsonExtension) {
    // key and value go as two separate texts, not as one JSON record.
    Runtime::CallAsync<QueueOfferFn>("nim_chatroom_queue_offer_async", callback, onPlain, roomId,
                                     element.key.c_str(), element.value.c_str(),
                                     jsonExtension.c_str());
}

void ChatRoom::QueuePoll(std::int64_t roomId, const std::string& key,
                         const QueuePollCallback& callback, const std::string& jsonExtension) {
    // The key to poll is sent as the request's text parameter, and onElement reads the returned
    // element.
    Runtime::CallAsync<TextRequestFn>("nim_chatroom_queue_poll_async", callback, onElement, roomId,
                                      key.c_str(), jsonExtension.c_str());
}

void ChatRoom::QueueList(std::int64_t roomId, const QueueListCallback& callback,
                         const std::string& jsonExtension) {
    // onElements keeps only array results; any other shape gives the callback an empty list.
    Runtime::CallAsync<RoomRequestFn<ResultCb>>("nim_chatroom_queue_list_async", callback,
                                                onElements, roomId, jsonExtension.c_str());
}

void ChatRoom::QueueHeader(std::int64_t roomId, const QueueHeaderCallback& callback,
                           const std::string& jsonExtension) {
    // Same reader as QueuePoll, since both callback types are one alias.
    Runtime::CallAsync<RoomRequestFn<ResultCb>>("nim_chatroom_queue_header_async", callback,
                                                onElement, roomId, jsonExtension.c_str());
}

void ChatRoom::QueueDrop(std::int64_t roomId, const QueueDropCallback& callback,
                         const std::string& jsonExtension) {
    // Only an error code comes back, so the CodeCb form of the room request is used.
    Runtime::CallAsync<RoomRequestFn<CodeCb>>("nim_chatroom_queue_drop_async", callback, onPlain,
                                              roomId, jsonExtension.c_str());
}

void ChatRoom::BatchUpdate(std::int64_t roomId, const std::map<std::string, std::string>& elements,
                           bool needNotify, const std::string& notifyExt,
                           const BatchUpdateCallback& callback, const std::string& jsonExtension) {
    std::string elementsText;
    // The map is serialised to JSON text, and the callback receives the keys the runtime returns,
    // as read by readKeys.
    StringMapToJsonText(elements, elementsText);
    Runtime::CallAsync<NotifyingUpdateFn<ResultCb>>(
        "nim_chatroom_batch_upate_async", callback, onKeys, roomId, elementsText.c_str(),
        needNotify ? 1 : 0, notifyExt.c_str(), jsonExtension.c_str());
}

void ChatRoom::GetRobots(std::int64_t roomId, std::int64_t timetag,
                         const GetRobotInfoCallback& callback, const std::string& jsonExtension) {
    // timetag goes through unchanged as a 64-bit value, and the answer is read by onRobots.
    Runtime::CallAsync<GetRobotsFn>("nim_chatroom_get_robots_async", callback, &onRobots, roomId,
                                    timetag, jsonExtension.c_str());
}

std::list<RobotInfo> ChatRoom::QueryAllRobotsBlock(std::int64_t roomId,
                                                   const std::string& jsonExtension) {
    // The text stays the runtime's: it is read here and not given back.
    const std::string text = SafeString(Runtime::Call<QueryAllRobotsFn>(
        "nim_chatroom_query_all_robots_block", roomId, jsonExtension.c_str()));
    std::list<RobotInfo> robots;
    ParseRobotList(text, robots);
    return robots;
}

RobotInfo ChatRoom::QueryRobotByAccidBlock(std::int64_t roomId, const std::string& accid,
                                           const std::string& jsonExtension) {
    // As in QueryAllRobotsBlock, the returned text is copied into a std::string before it is
    // parsed.
    const std::string text = SafeString(Runtime::Call<QueryRobotFn>(
        "nim_chatroom_query_robot_by_accid_block", roomId, accid.c_str(), jsonExtension.c_str()));
    RobotInfo robot;
    ParseRobotInfo(text, robot);
    return robot;
}

}  // namespace nim_chatroom
