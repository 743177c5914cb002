// "nim_session_*" functions of the stand-in IM runtime, answering from
// RecentSessions. Every message the message log takes updates its session and is
// reported through the change registration.
#include <string>

#include "MessageStore.h"
#include "NimExport.h"
#include "RecentSessions.h"
#include "StandInRuntime.h"

namespace {

using ChangeCb = void (*)(int code, const char* json, int totalUnread, const char* ext,
                          const void* userData);
using QueryAllCb = void (*)(int unreadCount, const char* result, const char* ext,
                            const void* userData);
using QueryByIdCb = void (*)(int code, const char* json, const void* userData);

// The single registration name used both to register the caller's change callback and to fire
// every change the message log causes.
const char* const kRegChange = "nim_session_reg_change_cb";
constexpr int kNotFound = 404;

// FastWriter ends its output with a newline, which is dropped so that callbacks get single-line
// JSON.
std::string compact(const Json::Value& v) {
    Json::FastWriter writer;
    std::string text = writer.write(v);
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// A non-object, a missing key or a non-string value all give the empty string, so lookups on
// malformed messages never throw.
std::string textOf(const Json::Value& object, const char* key) {
    const Json::Value& value = object.isObject() ? object[key] : Json::Value::nullSingleton();
    return value.isString() ? value.asString() : std::string();
}

// number carries the total unread count across all sessions, which changeDeliver passes to the
// callback as totalUnread; a null session gives empty JSON text.
Reply changeReply(int code, const Json::Value& session) {
    Reply reply = Reply::of(code, session.isNull() ? std::string() : compact(session));
    reply.number = RecentSessions::ins().totalUnread();
    return reply;
}

// A null callback gives a null Deliver, so registering it clears the registration instead of
// storing a call to null.
StandInRuntime::Deliver changeDeliver(ChangeCb cb, const void* userData) {
    if (!cb) {
        return nullptr;
    }
    return [cb, userData](const Reply& r) {
        cb(r.code, r.jsonText(), static_cast<int>(r.number), r.ext.c_str(), userData);
    };
}

// Without a callback nothing is answered, but the session change the caller made has already
// happened.
void answerChange(const char* fn, int code, const Json::Value& session, ChangeCb cb,
                  const void* userData) {
    if (cb) {
        StandInRuntime::ins().answer(fn, {changeReply(code, session)}, changeDeliver(cb, userData));
    }
}

// A message is received when its session is not named after its receiver (a
// one-to-one session is named after the peer), or, in a group, when someone
// else sent it.
bool isReceived(const Json::Value& message) {
    // For example, in a one-to-one session named "peer1", a message with to_accid "peer1" was sent
    // to the peer and is not received, while one addressed to the self account is received.
    if (message["to_type"].isIntegral() && message["to_type"].asInt() != 0) {
        return textOf(message, "from_id") != MessageStore::ins().selfAccount();
    }
    return textOf(message, "talk_id") != textOf(message, "to_accid");
}

// Follows the message log from the moment the runtime is loaded.
const bool following = [] {
    // Because following is initialized at load, the observer is in place before any exported
    // function runs; each logged message updates its session and fires the change registration
    // with code 200.
    MessageStore::ins().addObserver([](const Json::Value& message, bool added) {
        const Json::Value session =
            RecentSessions::ins().onMessage(message, isReceived(message), added);
        // fire goes to whatever callback is registered under kRegChange, because no call asked for
        // this change.
        StandInRuntime::ins().fire(kRegChange, changeReply(200, session));
    });
    return true;
}();

}  // namespace

NIM_EXPORT void nim_session_reg_change_cb(const char* ext, ChangeCb cb, const void* userData) {
    auto& rt = StandInRuntime::ins();
    // The call is recorded first; a null cb then registers a null Deliver.
    rt.record(kRegChange, Args().text(ext).fn(cb).ptr(userData));
    rt.registerHandler(kRegChange, changeDeliver(cb, userData));
}

// The first integer of the answer is the total unread count.
NIM_EXPORT void nim_session_query_all_recent_session_async(const char* ext, QueryAllCb cb,
                                                           const void* userData) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_session_query_all_recent_session_async", Args().text(ext).fn(cb).ptr(userData));
    // The call is still recorded when cb is null, but no list is built.
    if (!cb) {
        return;
    }
    // list() is read once, so the unread count and the content come from the same locked snapshot.
    const Json::Value list = RecentSessions::ins().list();
    Reply reply = Reply::of(list["unread_counts"].asInt(), compact(list));
    rt.answer(
        "nim_session_query_all_recent_session_async", {reply},
        [cb, userData](const Reply& r) { cb(r.code, r.jsonText(), r.ext.c_str(), userData); });
}

NIM_EXPORT void nim_session_query_sessiondata_by_id_async(int type, const char* id, const char* ext,
                                                          QueryByIdCb cb, const void* userData) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_session_query_sessiondata_by_id_async",
              Args().num(type).text(id).text(ext).fn(cb).ptr(userData));
    if (!cb) {
        return;
    }
    Json::Value session;
    // A null id is looked up as the empty string.
    const bool found = RecentSessions::ins().find(type, id ? id : "", session);
    rt.answer("nim_session_query_sessiondata_by_id_async",
              {Reply::of(found ? 200 : kNotFound, found ? compact(session) : std::string())},
              [cb, userData](const Reply& r) { cb(r.code, r.jsonText(), userData); });
}

NIM_EXPORT void nim_session_delete_recent_session_async(int type, const char* id, const char* ext,
                                                        ChangeCb cb, const void* userData) {
    StandInRuntime::ins().record("nim_session_delete_recent_session_async",
                                 Args().num(type).text(id).text(ext).fn(cb).ptr(userData));
    Json::Value session;
    // On 404 the session stays null, so the answer carries empty JSON text.
    const bool found = RecentSessions::ins().remove(type, id ? id : "", session);
    answerChange("nim_session_delete_recent_session_async", found ? 200 : kNotFound, session, cb,
                 userData);
}

NIM_EXPORT void nim_session_delete_all_recent_session_async(const char* ext, ChangeCb cb,
                                                            const void* userData) {
    StandInRuntime::ins().record("nim_session_delete_all_recent_session_async",
                                 Args().text(ext).fn(cb).ptr(userData));
    // The answer carries only a kRemoveAll command object and no entry.
    RecentSessions::ins().removeAll();
    Json::Value session(Json::objectValue);
    session["command"] = RecentSessions::kRemoveAll;
    answerChange("nim_session_delete_all_recent_session_async", 200, session, cb, userData);
}

NIM_EXPORT void nim_session_set_unread_count_zero_async(int type, const char* id, const char* ext,
                                                        ChangeCb cb, const void* userData) {
    StandInRuntime::ins().record("nim_session_set_unread_count_zero_async",
                                 Args().num(type).text(id).text(ext).fn(cb).ptr(userData));
    Json::Value session;
    const bool found = RecentSessions::ins().setUnreadZero(type, id ? id : "", session);
    answerChange("nim_session_set_unread_count_zero_async", found ? 200 : kNotFound, session, cb,
                 userData);
}

// Answers once per session whose unread count it cleared, and once with no
// session when there was none.
NIM_EXPORT void nim_session_reset_all_unread_count_async(const char* ext, ChangeCb cb,
                                                         const void* userData) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_session_reset_all_unread_count_async", Args().text(ext).fn(cb).ptr(userData));
    // Counts are cleared even when cb is null; only the answers are skipped.
    const std::vector<Json::Value> cleared = RecentSessions::ins().resetAllUnread();
    if (!cb) {
        return;
    }
    std::vector<Reply> replies;
    for (const auto& session : cleared) {
        replies.push_back(changeReply(200, session));
    }
    if (replies.empty()) {
        replies.push_back(changeReply(200, Json::Value()));
    }
    rt.answer("nim_session_reset_all_unread_count_async", replies, changeDeliver(cb, userData));
}

NIM_EXPORT void nim_session_set_extend_data(int type, const char* id, const char* data,
                                            const char* ext, ChangeCb cb, const void* userData) {
    StandInRuntime::ins().record(
        "nim_session_set_extend_data",
        Args().num(type).text(id).text(data).text(ext).fn(cb).ptr(userData));
    Json::Value session;
    // A null data sets extend_data to the empty string.
    const bool found =
        RecentSessions::ins().setExtendData(type, id ? id : "", data ? data : "", session);
    answerChange("nim_session_set_extend_data", found ? 200 : kNotFound, session, cb, userData);
}

NIM_EXPORT void nim_session_set_top(int type, const char* id, bool top, const char* ext,
                                    ChangeCb cb, const void* userData) {
    StandInRuntime::ins().record(
        "nim_session_set_top", Args().num(type).text(id).flag(top).text(ext).fn(cb).ptr(userData));
    Json::Value session;
    // top only changes where the entry sorts in list(), with topped entries first.
    const bool found = RecentSessions::ins().setTop(type, id ? id : "", top, session);
    answerChange("nim_session_set_top", found ? 200 : kNotFound, session, cb, userData);
}
