/*
 * Wraps the runtime's recent-session functions: queries, deletions, unread resets, extend data,
 * pinning and one change registration. Each call names a runtime function to ImCall together with
 * one of the C callbacks here, which parse the session JSON and forward it. The Copy value chosen
 * per call decides whether the caller's copy is released after one answer, kept for the process,
 * or is the registration's holder. Calls that take an id return false without calling the runtime
 * when the id is empty.
 */
#include "sdk/Session.h"

#include "sdk/CallPattern.h"
#include "sdk/Convert.h"
#include "sdk/SDKInstance.h"

namespace nim {

namespace {

using ImCall = detail::CallPattern<SDKInstance>;

using ChangeCb = void (*)(int code, const char* json, int totalUnread, const char* ext,
                          const void* userData);
using QueryAllCb = void (*)(int code, const char* result, const char* ext, const void* userData);
using QueryByIdCb = void (*)(int code, const char* json, const void* userData);

using ExtFn = void (*)(const char* ext, ChangeCb cb, const void* userData);
using QueryAllFn = void (*)(const char* ext, QueryAllCb cb, const void* userData);
using QueryByIdFn = void (*)(int type, const char* id, const char* ext, QueryByIdCb cb,
                             const void* userData);
using TypeIdFn = void (*)(int type, const char* id, const char* ext, ChangeCb cb,
                          const void* userData);
using ExtendDataFn = void (*)(int type, const char* id, const char* data, const char* ext,
                              ChangeCb cb, const void* userData);
using TopFn = void (*)(int type, const char* id, bool top, const char* ext, ChangeCb cb,
                       const void* userData);

// Data longer than this is refused before it reaches the runtime.
constexpr std::size_t kMaxExtendData = 4096;

// How a change callback treats its user data.
enum class Copy {
    Released,  // a one-shot copy, released after the call
    Kept,      // a copy the runtime may call again; it stays for the process
    Held,      // the registration's holder
};

// Each treatment gets its own instantiation, so every C callback is a plain function pointer, and
// the branch is chosen at compile time.
template <Copy C>
void OnChange(int code, const char* json, int totalUnread, const char*, const void* userData) {
    SessionData session;
    // Nothing is checked after parsing; a null or unparsable text still reaches the caller as
    // whatever ParseSessionData leaves in a default SessionData.
    ParseSessionData(SafeString(json), session);
    using F = Session::ChangeCallback;
    if constexpr (C == Copy::Released) {
        detail::RunOnce<F>(userData, code, session, totalUnread);
    } else if constexpr (C == Copy::Kept) {
        detail::RunKept<F>(userData, code, session, totalUnread);
    } else {
        detail::RunHeld<F>(userData, code, session, totalUnread);
    }
}

// The all-sessions result is forwarded as raw text and is not parsed here.
void OnQueryAll(int code, const char* result, const char*, const void* userData) {
    detail::RunOnce<Session::QueryAllCallback>(userData, code, SafeString(result));
}

// Uses the same parse-and-forward step as OnChange, but has no unread total and always releases
// the copy.
void OnQueryById(int code, const char* json, const void* userData) {
    SessionData session;
    ParseSessionData(SafeString(json), session);
    detail::RunOnce<Session::QueryByIdCallback>(userData, code, session);
}

// The single holder used by both RegChangeCb and UnregisterSessionCb, created on first use.
detail::Holder<Session::ChangeCallback>& changeHolder() {
    static auto& holder = detail::MakeHolder<Session::ChangeCallback>();
    return holder;
}

}  // namespace

void Session::RegChangeCb(const ChangeCallback& cb, const std::string& jsonExtension) {
    // The held variant pairs with the holder, so UnregisterSessionCb can empty it without telling
    // the runtime.
    ImCall::Register<ExtFn>("nim_session_reg_change_cb", changeHolder(), cb, &OnChange<Copy::Held>,
                            jsonExtension.c_str());
}

void Session::UnregisterSessionCb() {
    // Only the holder is cleared; the runtime is not told, so later changes still arrive at
    // OnChange<Copy::Held>.
    changeHolder().Clear();
}

void Session::QueryAllRecentSession(const QueryAllCallback& cb, const std::string& jsonExtension) {
    ImCall::CallAsync<QueryAllFn>("nim_session_query_all_recent_session_async", cb, &OnQueryAll,
                                  jsonExtension.c_str());
}

void Session::QuerySessionDataById(NIMSessionType type, const std::string& id,
                                   const QueryByIdCallback& cb, const std::string& jsonExtension) {
    ImCall::CallAsync<QueryByIdFn>("nim_session_query_sessiondata_by_id_async", cb, &OnQueryById,
                                   type, id.c_str(), jsonExtension.c_str());
}

bool Session::DeleteRecentSession(NIMSessionType type, const std::string& id,
                                  const ChangeCallback& cb, const std::string& jsonExtension) {
    // An empty id is refused before any copy of cb is made, and cb is never called.
    if (id.empty()) {
        return false;
    }
    ImCall::CallAsync<TypeIdFn>("nim_session_delete_recent_session_async", cb,
                                &OnChange<Copy::Released>, type, id.c_str(), jsonExtension.c_str());
    return true;
}

void Session::DeleteAllRecentSession(const ChangeCallback& cb, const std::string& jsonExtension) {
    ImCall::CallAsync<ExtFn>("nim_session_delete_all_recent_session_async", cb,
                             &OnChange<Copy::Released>, jsonExtension.c_str());
}

bool Session::SetUnreadCountZero(NIMSessionType type, const std::string& id,
                                 const ChangeCallback& cb, const std::string& jsonExtension) {
    if (id.empty()) {
        return false;
    }
    ImCall::CallAsync<TypeIdFn>("nim_session_set_unread_count_zero_async", cb,
                                &OnChange<Copy::Released>, type, id.c_str(), jsonExtension.c_str());
    return true;
}

bool Session::ResetAllUnreadCount(const ChangeCallback& cb, const std::string& jsonExtension) {
    // Unlike the other one-shot calls, this one uses the kept variant: the copy survives any
    // number of answers, and the result is always true.
    ImCall::CallKept<ExtFn>("nim_session_reset_all_unread_count_async", cb, &OnChange<Copy::Kept>,
                            jsonExtension.c_str());
    return true;
}

bool Session::SetExtendData(NIMSessionType type, const std::string& id, const std::string& data,
                            const ChangeCallback& cb, const std::string& jsonExtension) {
    // The limit counts bytes of the string: 4096 bytes of data are sent, 4097 return false.
    if (id.empty() || data.size() > kMaxExtendData) {
        return false;
    }
    // The kept variant is used here as in ResetAllUnreadCount, so each call leaves one copy alive
    // for the process.
    ImCall::CallKept<ExtendDataFn>("nim_session_set_extend_data", cb, &OnChange<Copy::Kept>, type,
                                   id.c_str(), data.c_str(), jsonExtension.c_str());
    return true;
}

bool Session::SetTop(NIMSessionType type, const std::string& id, bool top, const ChangeCallback& cb,
                     const std::string& jsonExtension) {
    if (id.empty()) {
        return false;
    }
    ImCall::CallKept<TopFn>("nim_session_set_top", cb, &OnChange<Copy::Kept>, type, id.c_str(), top,
                            jsonExtension.c_str());
    return true;
}

}  // namespace nim
