// "nim_sysmsg_*" functions of the stand-in IM runtime. The system-message log
// is SysMsgLog. A custom notification is acknowledged through its registration;
// one sent to the account "echo" comes back from "echo" as an incoming system
// message, kept in the log when its "custom_save_flag" is 1.
#include <chrono>
#include <cstdint>

#include "NimExport.h"
#include "StandInRuntime.h"
#include "SysMsgLog.h"

namespace {

using CountCb = void (*)(int code, int unreadCount, const char* ext, const void* userData);
using MsgIdCb = void (*)(int code, std::int64_t msgId, int unreadCount, const char* ext,
                         const void* userData);
using QueryCb = void (*)(int count, const char* result, const char* ext, const void* userData);

// Compared with the ack's talk_id; the echo also uses it as from_account.
const char* const kEcho = "echo";
// The echo's answer comes a moment after the acknowledgement.
const int kEchoDelayMs = 5;

// Milliseconds since the epoch by the system clock, used as the ack's msg_timetag.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// FastWriter's trailing newline is dropped so that callbacks get single-line JSON.
std::string compact(const Json::Value& v) {
    Json::FastWriter writer;
    std::string text = writer.write(v);
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// A null text, a parse failure or a non-object all give a null value, which the callers' const []
// lookups read as missing keys rather than throwing.
Json::Value parse(const char* text) {
    Json::Value v;
    Json::Reader reader;
    if (!text || !reader.parse(text, v) || !v.isObject()) {
        return Json::Value();
    }
    return v;
}

// A one-shot answer with the unread count of the log after the change.
void answerCount(const char* fn, int code, CountCb cb, const void* userData) {
    if (!cb) {
        return;
    }
    // The reply has no JSON text: the code goes in code and the count in number.
    Reply reply = Reply::of(code, "");
    // Read when answering, so the count already includes the caller's change to the log.
    reply.number = SysMsgLog::ins().unreadCount();
    StandInRuntime::ins().answer(fn, {reply}, [cb, userData](const Reply& r) {
        cb(r.code, static_cast<int>(r.number), r.ext.c_str(), userData);
    });
}

// msgId is captured by the lambda, since number already holds the unread count.
void answerMsgId(const char* fn, int code, std::int64_t msgId, MsgIdCb cb, const void* userData) {
    if (!cb) {
        return;
    }
    Reply reply = Reply::of(code, "");
    reply.number = SysMsgLog::ins().unreadCount();
    StandInRuntime::ins().answer(fn, {reply}, [cb, msgId, userData](const Reply& r) {
        cb(r.code, msgId, static_cast<int>(r.number), r.ext.c_str(), userData);
    });
}

template <class Cb>
StandInRuntime::Deliver textDeliver(Cb cb, const void* userData) {
    if (!cb) {
        return nullptr;
    }
    return [cb, userData](const Reply& r) { cb(r.jsonText(), r.ext.c_str(), userData); };
}

// The custom notification "echo" sends back.
void echoBack(const Json::Value& sent) {
    Json::Value content(Json::objectValue);
    content["from_account"] = kEcho;
    content["to_account"] = "";
    // A msg_type that cannot be read as an int becomes 0.
    content["msg_type"] =
        sent["msg_type"].isConvertibleTo(Json::intValue) ? sent["msg_type"].asInt() : 0;
    // Only string values of these keys are copied; keys with other types are left out.
    for (const char* key : {"attach", "msg", "client_msg_id", "push_payload", "custom_apns_text"}) {
        if (sent[key].isString()) {
            content[key] = sent[key];
        }
    }
    // 1 or 1.0 saves; a missing flag, 0 or the string "1" does not.
    const bool save = sent["custom_save_flag"].isConvertibleTo(Json::intValue) &&
                      sent["custom_save_flag"].asInt() == 1;
    if (save) {
        // add gives the saved copy its msg_id, msg_time and unread status, so the incoming message
        // carries the id that a later set_status or delete needs.
        content = SysMsgLog::ins().add(content);
    } else {
        // An unsaved echo gets no msg_id or msg_time and is only marked unread, so it does not
        // change unreadCount.
        content["log_status"] = SysMsgLog::kUnread;
    }
    Json::Value incoming(Json::objectValue);
    incoming["rescode"] = 200;
    incoming["feature"] = 0;
    // Read after add, so a saved echo counts itself.
    incoming["unread_count"] = SysMsgLog::ins().unreadCount();
    incoming["content"] = content;
    // The third argument is the kEchoDelayMs delay; the reply goes to the sysmsg registration.
    Reply reply = Reply::of(200, compact(incoming), kEchoDelayMs);
    StandInRuntime::ins().fire("nim_sysmsg_reg_sysmsg_cb", reply);
}

}  // namespace

using SysmsgCb = void (*)(const char* json, const char* ext, const void* userData);
using AckCb = void (*)(const char* json, const void* userData);

NIM_EXPORT void nim_sysmsg_reg_sysmsg_cb(const char* ext, SysmsgCb cb, const void* userData) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_sysmsg_reg_sysmsg_cb", Args().text(ext).fn(cb).ptr(userData));
    rt.registerHandler("nim_sysmsg_reg_sysmsg_cb", textDeliver(cb, userData));
}

NIM_EXPORT void nim_sysmsg_reg_custom_notification_ack_cb(const char* ext, AckCb cb,
                                                          const void* userData) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_sysmsg_reg_custom_notification_ack_cb", Args().text(ext).fn(cb).ptr(userData));
    // deliver stays empty when cb is null, so registering it clears the ack handler.
    StandInRuntime::Deliver deliver;
    if (cb) {
        deliver = [cb, userData](const Reply& r) { cb(r.jsonText(), userData); };
    }
    rt.registerHandler("nim_sysmsg_reg_custom_notification_ack_cb", deliver);
}

NIM_EXPORT void nim_sysmsg_send_custom_notification(const char* json, const char* ext) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_sysmsg_send_custom_notification", Args().text(json).text(ext));
    const Json::Value sent = parse(json);
    Json::Value ack(Json::objectValue);
    ack["talk_id"] = sent["to_account"].isString() ? sent["to_account"].asString() : "";
    ack["msg_id"] = sent["client_msg_id"].isString() ? sent["client_msg_id"].asString() : "";
    // 414: the notification could not be read or names no receiver.
    const bool valid = !ack["talk_id"].asString().empty();
    ack["rescode"] = valid ? 200 : 414;
    // A rejected notification gets msg_timetag 0.
    ack["msg_timetag"] = Json::Int64(valid ? nowMs() : 0);
    // The ack's code is always 200; success or failure is in rescode.
    rt.fire("nim_sysmsg_reg_custom_notification_ack_cb", Reply::of(200, compact(ack)));
    // The ack is fired before echoBack is called, and the echo also carries its delay.
    if (valid && ack["talk_id"].asString() == kEcho) {
        echoBack(sent);
    }
}

NIM_EXPORT void nim_sysmsg_query_msg_async(int limit, std::int64_t lastTime, const char* ext,
                                           QueryCb cb, const void* userData) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_sysmsg_query_msg_async",
              Args().num(limit).num(lastTime).text(ext).fn(cb).ptr(userData));
    if (!cb) {
        return;
    }
    Json::Value result(Json::objectValue);
    // A limit of 0 or less returns nothing; a lastTime of 0 or less puts no upper bound on time.
    result["content"] = SysMsgLog::ins().query(limit, lastTime);
    result["unread_count"] = SysMsgLog::ins().unreadCount();
    Reply reply = Reply::of(200, compact(result));
    // number holds how many messages came back and reaches cb as count.
    reply.number = result["content"].size();
    rt.answer("nim_sysmsg_query_msg_async", {reply}, [cb, userData](const Reply& r) {
        cb(static_cast<int>(r.number), r.jsonText(), r.ext.c_str(), userData);
    });
}

NIM_EXPORT void nim_sysmsg_query_unread_count(const char* ext, CountCb cb, const void* userData) {
    StandInRuntime::ins().record("nim_sysmsg_query_unread_count",
                                 Args().text(ext).fn(cb).ptr(userData));
    answerCount("nim_sysmsg_query_unread_count", 200, cb, userData);
}

NIM_EXPORT void nim_sysmsg_set_status_async(std::int64_t msgId, int status, const char* ext,
                                            MsgIdCb cb, const void* userData) {
    StandInRuntime::ins().record("nim_sysmsg_set_status_async",
                                 Args().num(msgId).num(status).text(ext).fn(cb).ptr(userData));
    const bool found = SysMsgLog::ins().setStatus(msgId, status);
    // 404 when no visible message has that id, including one already deleted.
    answerMsgId("nim_sysmsg_set_status_async", found ? 200 : 404, msgId, cb, userData);
}

NIM_EXPORT void nim_sysmsg_read_all_async(const char* ext, CountCb cb, const void* userData) {
    StandInRuntime::ins().record("nim_sysmsg_read_all_async",
                                 Args().text(ext).fn(cb).ptr(userData));
    // Deleted messages keep kDeleted, since setStatusAll skips them.
    SysMsgLog::ins().setStatusAll(SysMsgLog::kRead);
    answerCount("nim_sysmsg_read_all_async", 200, cb, userData);
}

NIM_EXPORT void nim_sysmsg_delete_async(std::int64_t msgId, const char* ext, MsgIdCb cb,
                                        const void* userData) {
    StandInRuntime::ins().record("nim_sysmsg_delete_async",
                                 Args().num(msgId).text(ext).fn(cb).ptr(userData));
    const bool found = SysMsgLog::ins().remove(msgId);
    answerMsgId("nim_sysmsg_delete_async", found ? 200 : 404, msgId, cb, userData);
}

NIM_EXPORT void nim_sysmsg_delete_all_async(const char* ext, CountCb cb, const void* userData) {
    StandInRuntime::ins().record("nim_sysmsg_delete_all_async",
                                 Args().text(ext).fn(cb).ptr(userData));
    // Messages are only marked deleted, so the log keeps them and ids keep rising until a reset.
    SysMsgLog::ins().removeAll();
    answerCount("nim_sysmsg_delete_all_async", 200, cb, userData);
}

NIM_EXPORT void nim_sysmsg_set_logs_status_by_type_async(int type, int status, const char* ext,
                                                         CountCb cb, const void* userData) {
    StandInRuntime::ins().record("nim_sysmsg_set_logs_status_by_type_async",
                                 Args().num(type).num(status).text(ext).fn(cb).ptr(userData));
    // type is matched against each message's msg_type.
    SysMsgLog::ins().setStatusOfType(type, status);
    answerCount("nim_sysmsg_set_logs_status_by_type_async", 200, cb, userData);
}

NIM_EXPORT void nim_sysmsg_delete_logs_by_type_async(int type, const char* ext, CountCb cb,
                                                     const void* userData) {
    StandInRuntime::ins().record("nim_sysmsg_delete_logs_by_type_async",
                                 Args().num(type).text(ext).fn(cb).ptr(userData));
    SysMsgLog::ins().removeOfType(type);
    answerCount("nim_sysmsg_delete_logs_by_type_async", 200, cb, userData);
}
