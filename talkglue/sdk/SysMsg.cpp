/*
 * Binds the SysMsg calls to the runtime's C functions, which ImCall looks up by name. A one-shot
 * query or update hands the caller's function and a C trampoline to CallAsync; the trampoline
 * converts the runtime's arguments and passes them with userData to detail::RunOnce. The two
 * registrations instead keep the function in a holder that lives for the process and give the
 * runtime OnReceive or OnAck, which reach it through detail::RunHeld.
 */
#include "sdk/SysMsg.h"

#include "sdk/CallPattern.h"
#include "sdk/Convert.h"
#include "sdk/JsonText.h"
#include "sdk/SDKInstance.h"

namespace nim {

namespace {

using ImCall = detail::CallPattern<SDKInstance>;

using QueryMsgCb = void (*)(int count, const char* result, const char* ext, const void* userData);
using CountCb = void (*)(int code, int unreadCount, const char* ext, const void* userData);
using MsgIdCb = void (*)(int code, std::int64_t msgId, int unreadCount, const char* ext,
                         const void* userData);
using ReceiveCb = void (*)(const char* json, const char* ext, const void* userData);
using AckCb = void (*)(const char* json, const void* userData);

using QueryMsgFn = void (*)(int limit, std::int64_t lastTime, const char* ext, QueryMsgCb cb,
                            const void* userData);
using CountFn = void (*)(const char* ext, CountCb cb, const void* userData);
using SetStatusFn = void (*)(std::int64_t msgId, int status, const char* ext, MsgIdCb cb,
                             const void* userData);
using DeleteFn = void (*)(std::int64_t msgId, const char* ext, MsgIdCb cb, const void* userData);
using SetByTypeFn = void (*)(int type, int status, const char* ext, CountCb cb,
                             const void* userData);
using DeleteByTypeFn = void (*)(int type, const char* ext, CountCb cb, const void* userData);
using SendCustomFn = void (*)(const char* json, const char* ext);
using RegReceiveFn = void (*)(const char* ext, ReceiveCb cb, const void* userData);
using RegAckFn = void (*)(const char* ext, AckCb cb, const void* userData);

// Runs even when the result text does not read: the function then gets the runtime's count with an
// unread total of 0 and an empty list.
void OnQueryMsg(int count, const char* result, const char*, const void* userData) {
    int unreadCount = 0;
    std::list<SysMessage> messages;
    ParseSysMessageList(SafeString(result), unreadCount, messages);
    detail::RunOnce<SysMsg::QueryMsgCallback>(userData, count, unreadCount, messages);
}

// Shared by QueryUnreadCount, ReadAll, DeleteAll and both by-type calls. It may cast userData to
// QuerySysmsgUnreadCallback because their callback types are all aliases of it.
void OnCount(int code, int unreadCount, const char*, const void* userData) {
    detail::RunOnce<SysMsg::QuerySysmsgUnreadCallback>(userData, code, unreadCount);
}

// Serves SetStatus and DeleteAsync, whose DeleteCallback is an alias of SetStatusCallback.
void OnMsgId(int code, std::int64_t msgId, int unreadCount, const char*, const void* userData) {
    detail::RunOnce<SysMsg::SetStatusCallback>(userData, code, msgId, unreadCount);
}

// Incoming messages and acknowledgements reach the user function only when
// their text reads.
void OnReceive(const char* json, const char*, const void* userData) {
    SysMessage message;
    if (ParseSysMessage(SafeString(json), message)) {
        detail::RunHeld<SysMsg::ReceiveMsgCallback>(userData, message);
    }
}

void OnAck(const char* json, const void* userData) {
    SendMessageArc ack;
    if (ReadSendAck(SafeString(json), ack)) {
        detail::RunHeld<SysMsg::SendCustomSysmsgCallback>(userData, ack);
    }
}

detail::Holder<SysMsg::ReceiveMsgCallback>& receiveHolder() {
    // A function-local static, made on first use, so registration and UnregisterSysmsgCb reach the
    // same holder.
    static auto& holder = detail::MakeHolder<SysMsg::ReceiveMsgCallback>();
    return holder;
}

detail::Holder<SysMsg::SendCustomSysmsgCallback>& ackHolder() {
    static auto& holder = detail::MakeHolder<SysMsg::SendCustomSysmsgCallback>();
    return holder;
}

}  // namespace

// Stores cb in receiveHolder and gives the runtime OnReceive as its C callback.
void SysMsg::RegSysmsgCb(const ReceiveMsgCallback& cb, const std::string& jsonExtension) {
    ImCall::Register<RegReceiveFn>("nim_sysmsg_reg_sysmsg_cb", receiveHolder(), cb, &OnReceive,
                                   jsonExtension.c_str());
}

void SysMsg::RegCustomNotificationAckCb(const SendCustomSysmsgCallback& cb,
                                        const std::string& jsonExtension) {
    ImCall::Register<RegAckFn>("nim_sysmsg_reg_custom_notification_ack_cb", ackHolder(), cb, &OnAck,
                               jsonExtension.c_str());
}

// Clears both holders without calling the runtime, so later events reach empty holders.
void SysMsg::UnregisterSysmsgCb() {
    receiveHolder().Clear();
    ackHolder().Clear();
}

void SysMsg::SendCustomNotificationMsg(const std::string& json) {
    // The extension is passed as a null const char* so that it matches the parameter type of
    // SendCustomFn.
    ImCall::Call<SendCustomFn>("nim_sysmsg_send_custom_notification", json.c_str(),
                               static_cast<const char*>(nullptr));
}

std::string SysMsg::CreateCustomNotificationMsg(const std::string& receiverId, int type,
                                                const std::string& clientMsgId,
                                                const std::string& content,
                                                const SysMessageSetting& setting,
                                                std::int64_t timetag) {
    // Builds the text only; nothing is sent until it goes to SendCustomNotificationMsg.
    Json::Value value(Json::objectValue);
    value["to_account"] = receiverId;
    value["msg_type"] = type;
    // The content parameter goes under "attach", not "msg".
    value["attach"] = content;
    value["client_msg_id"] = clientMsgId;
    setting.ToJson(value);
    // A timetag of 0 or less leaves "msg_time" out of the text.
    if (timetag > 0) {
        value["msg_time"] = Json::Int64(timetag);
    }
    return WriteJsonCompact(value);
}

bool SysMsg::QueryMsg(int limitCount, std::int64_t lastTime, const QueryMsgCallback& cb,
                      const std::string& jsonExtension) {
    // A limit of 0 or below returns false at once; the runtime is not called and cb never runs.
    if (limitCount < 1) {
        return false;
    }
    // The answer arrives later through OnQueryMsg; the true returned here only means the call was
    // issued.
    ImCall::CallAsync<QueryMsgFn>("nim_sysmsg_query_msg_async", cb, &OnQueryMsg, limitCount,
                                  lastTime, jsonExtension.c_str());
    return true;
}

void SysMsg::QueryUnreadCount(const QuerySysmsgUnreadCallback& cb,
                              const std::string& jsonExtension) {
    ImCall::CallAsync<CountFn>("nim_sysmsg_query_unread_count", cb, &OnCount,
                               jsonExtension.c_str());
}

bool SysMsg::SetStatus(std::int64_t msgId, int status, const SetStatusCallback& cb,
                       const std::string& jsonExtension) {
    ImCall::CallAsync<SetStatusFn>("nim_sysmsg_set_status_async", cb, &OnMsgId, msgId, status,
                                   jsonExtension.c_str());
    // Returns true once the call is issued; the outcome comes through cb.
    return true;
}

void SysMsg::ReadAll(const ReadAllCallback& cb, const std::string& jsonExtension) {
    ImCall::CallAsync<CountFn>("nim_sysmsg_read_all_async", cb, &OnCount, jsonExtension.c_str());
}

bool SysMsg::DeleteAsync(std::int64_t msgId, const DeleteCallback& cb,
                         const std::string& jsonExtension) {
    ImCall::CallAsync<DeleteFn>("nim_sysmsg_delete_async", cb, &OnMsgId, msgId,
                                jsonExtension.c_str());
    return true;
}

void SysMsg::DeleteAll(const DeleteAllCallback& cb, const std::string& jsonExtension) {
    ImCall::CallAsync<CountFn>("nim_sysmsg_delete_all_async", cb, &OnCount, jsonExtension.c_str());
}

void SysMsg::SetLogsStatusByType(int type, int status, const BatchSetCallback& cb,
                                 const std::string& jsonExtension) {
    ImCall::CallAsync<SetByTypeFn>("nim_sysmsg_set_logs_status_by_type_async", cb, &OnCount, type,
                                   status, jsonExtension.c_str());
}

void SysMsg::DeleteLogsByType(int type, const BatchSetCallback& cb,
                              const std::string& jsonExtension) {
    ImCall::CallAsync<DeleteByTypeFn>("nim_sysmsg_delete_logs_by_type_async", cb, &OnCount, type,
                                      jsonExtension.c_str());
}

}  // namespace nim
