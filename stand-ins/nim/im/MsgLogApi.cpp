// "nim_msglog_*" functions of the stand-in IM runtime, answering from the
// MessageStore (sent and received messages per session, newest first). The
// account "echo" reads every message it receives: once such a message is sent,
// it is marked read by the peer (status 7) and the status-changed registration
// hears of it. A receipt for a message from "echo", or for any message the log
// holds as received, is acknowledged.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "JsonKit.h"
#include "MessageStore.h"
#include "NimExport.h"
#include "ReceiptLog.h"
#include "StandInRuntime.h"

namespace {

using standin::compact;
using standin::numberOf;
using standin::parse;
using standin::safe;
using standin::textOf;

using CodeCb = void (*)(int code, const char* ext, const void* userData);
using CodeTextCb = void (*)(int code, const char* text, const char* ext, const void* userData);
using CodeTextTypeCb = void (*)(int code, const char* text, int sessionType, const char* ext,
                                const void* userData);
using QueryCb = void (*)(int code, const char* id, int sessionType, const char* result,
                         const char* ext, const void* userData);
using ByIdCb = void (*)(int code, const char* msgId, const char* result, const char* ext,
                        const void* userData);
using StatusCb = void (*)(int code, const char* result, const char* ext, const void* userData);
using HistoryOnlineCb = void (*)(int code, const char* text, const void* userData);
using ImportProgressCb = void (*)(std::int64_t first, std::int64_t second, const char* ext,
                                  const void* userData);

// Account name that the follower below watches as a recipient, that echoReads uses as the talk id
// of its status change, and that send_receipt accepts as a sender without a log lookup.
const char* const kEcho = "echo";
// This one text is the key for the status-changed handler, both when
// nim_msglog_reg_status_changed_cb registers a callback and when echoReads fires a change, so the
// two must stay equal.
const char* const kRegStatus = "nim_msglog_reg_status_changed_cb";
// "echo" reads a message this long after it was delivered (before it answers).
constexpr int kEchoReadDelayMs = 100;
// Answered when a client_msg_id is not in the log, when a delete names the wrong session, or when
// a receipt's message was not received.
constexpr int kNotFound = 404;
// Answered when a required id or message JSON is missing, empty or not an object, or when the
// store refuses an insert.
constexpr int kParamError = 414;
// Answered when the export stream fails or the import file cannot be opened or lacks a "messages"
// array.
constexpr int kFileError = 500;

// The message types of a JSON array text or value; empty for anything else.
std::set<int> typesOf(const Json::Value& list) {
    std::set<int> types;
    // Anything but an array gives an empty set, which messagesOf treats as no type filter at all,
    // so bad input widens the result instead of emptying it.
    if (list.isArray()) {
        for (const auto& item : list) {
            // Non-integer entries are skipped and duplicates collapse, e.g. [1, "2", 1, 3.5] gives
            // {1}.
            if (item.isIntegral()) {
                types.insert(item.asInt());
            }
        }
    }
    return types;
}

// Up to `limit` messages of a session, newest first: those older than
// `beforeTime` when it is above 0, of the given types when there are any.
Json::Value messagesOf(const std::string& talkId, int limit, std::int64_t beforeTime,
                       const std::set<int>& types = {}, const std::string& containing = "") {
    Json::Value out(Json::arrayValue);
    // A zero or negative limit returns an empty array without walking the session.
    if (limit <= 0) {
        return out;
    }
    MessageStore::ins().visit(talkId, [&](const Json::Value& message) {
        // Returning true skips this message and keeps walking; the bound is strict, so with
        // beforeTime 1000 a message of time 1000 is left out, and beforeTime 0 means no bound.
        if (beforeTime > 0 && numberOf(message, "time") >= beforeTime) {
            return true;
        }
        // The stored type is cast to int before the lookup, matching the ints collected by
        // typesOf.
        if (!types.empty() && types.count(static_cast<int>(numberOf(message, "msg_type"))) == 0) {
            return true;
        }
        // An empty search text matches every body; otherwise it is a case-sensitive substring test
        // on the raw "msg_body" text.
        if (!containing.empty() &&
            textOf(message, "msg_body").find(containing) == std::string::npos) {
            return true;
        }
        out.append(message);
        // The callback's result turns false once `limit` messages are held, ending the walk: with
        // limit 2 the second append makes the size 2 and the walk stops.
        return static_cast<int>(out.size()) < limit;
    });
    return out;
}

// Wraps a message array as {"count": n, "source": 0, "content": [...]}; count is taken from the
// array itself, so it always equals the number of messages sent.
std::string queryResult(const Json::Value& messages) {
    Json::Value result(Json::objectValue);
    result["count"] = messages.size();
    result["source"] = 0;
    result["content"] = messages;
    return compact(result);
}

// Nothing is handed to the runtime when there is no callback; the lambda copies id and type, so
// id.c_str() is still valid whenever the runtime delivers the Reply, and the code and text passed
// on come from that Reply.
void answerQuery(const char* fn, int code, const std::string& result, const std::string& id,
                 int type, QueryCb cb, const void* userData) {
    if (!cb) {
        return;
    }
    StandInRuntime::ins().answer(
        fn, {Reply::of(code, result)}, [cb, userData, id, type](const Reply& r) {
            cb(r.code, id.c_str(), type, r.jsonText(), r.ext.c_str(), userData);
        });
}

// Same pattern for callbacks that take only a code: the reply text is empty and the code reaches
// the callback through the Reply.
void answerCode(const char* fn, int code, CodeCb cb, const void* userData) {
    if (cb) {
        StandInRuntime::ins().answer(fn, {Reply::of(code, "")}, [cb, userData](const Reply& r) {
            cb(r.code, r.ext.c_str(), userData);
        });
    }
}

// The text of a code-text answer is the id the request concerned.
void answerCodeText(const char* fn, int code, const std::string& text, CodeTextCb cb,
                    const void* userData) {
    // The reply's text slot carries the id, so a caller gets back which message or session the
    // code refers to.
    if (cb) {
        StandInRuntime::ins().answer(fn, {Reply::of(code, text)}, [cb, userData](const Reply& r) {
            cb(r.code, r.jsonText(), r.ext.c_str(), userData);
        });
    }
}

// The session type is not interpreted; it is captured and passed back unchanged next to the code
// and id.
void answerCodeTextType(const char* fn, int code, const std::string& text, int type,
                        CodeTextTypeCb cb, const void* userData) {
    if (cb) {
        StandInRuntime::ins().answer(fn, {Reply::of(code, text)},
                                     [cb, userData, type](const Reply& r) {
                                         cb(r.code, r.jsonText(), type, r.ext.c_str(), userData);
                                     });
    }
}

// Only unread and read count as received; sent, peer-read (kReceipt) or any other status does not.
bool isReceived(const Json::Value& message) {
    const Json::Int64 status = numberOf(message, "log_status");
    return status == MessageStore::kUnread || status == MessageStore::kRead;
}

// Every message of every session, sessions in id order, each newest first.
Json::Value allMessages() {
    // Builds a fresh array of appended values, so delete_by_session_type and export can walk it
    // while the store itself is being changed.
    Json::Value out(Json::arrayValue);
    auto& store = MessageStore::ins();
    for (const auto& talkId : store.talkIds()) {
        for (const auto& message : store.session(talkId)) {
            out.append(message);
        }
    }
    return out;
}

// Marks the received messages of one session (all sessions when talkId is
// null) read.
void markRead(const std::string* talkId) {
    auto& store = MessageStore::ins();
    // A given id is used as is, even if no session has it, in which case nothing is marked; null
    // takes every talk id the store reports.
    const std::vector<std::string> talkIds =
        talkId ? std::vector<std::string>{*talkId} : store.talkIds();
    for (const auto& id : talkIds) {
        // Ids are gathered during the visit and updated afterwards, so the store is never changed
        // from inside its own visit callback.
        std::vector<std::string> unread;
        store.visit(id, [&unread](const Json::Value& message) {
            if (numberOf(message, "log_status") == MessageStore::kUnread) {
                unread.push_back(textOf(message, "client_msg_id"));
            }
            // Returning true keeps the visit going so every message of the session is checked.
            return true;
        });
        for (const auto& clientMsgId : unread) {
            // Only kUnread messages are collected, so sent, peer-read or custom statuses are left
            // as they are.
            store.update(clientMsgId,
                         [](Json::Value& kept) { kept["log_status"] = MessageStore::kRead; });
        }
    }
}

// "echo" has read a message sent to it.
void echoReads(const std::string& clientMsgId) {
    Json::Value read;
    // update reports whether the id is held; the lambda keeps a copy of the updated message so its
    // time can go into the change below.
    const bool kept = MessageStore::ins().update(clientMsgId, [&read](Json::Value& message) {
        message["log_status"] = MessageStore::kReceipt;
        read = message;
    });
    if (!kept) {
        // The message may have been deleted during the read delay; then nothing is changed and no
        // status change is fired.
        return;
    }
    // A one-element array {status, talk_id "echo", msg_timetag} fired with code 200 to whatever
    // callback is registered under kRegStatus.
    Json::Value change(Json::objectValue);
    change["status"] = MessageStore::kReceipt;
    change["talk_id"] = kEcho;
    change["msg_timetag"] = numberOf(read, "time");
    Json::Value changes(Json::arrayValue);
    changes.append(change);
    StandInRuntime::ins().fire(kRegStatus, Reply::of(200, compact(changes)));
}

// Follows the message log from the moment the runtime is loaded: a message to
// "echo" that has gone out is read a moment later.
const bool following = [] {
    // The static initializer runs once at load just to add this observer; the bool it yields is
    // never read, and the observer's second argument is ignored.
    MessageStore::ins().addObserver([](const Json::Value& message, bool) {
        // Only a message addressed to "echo" whose status is kSent qualifies, so received or
        // already read messages never schedule a read.
        if (textOf(message, "to_accid") == kEcho &&
            numberOf(message, "log_status") == MessageStore::kSent) {
            const std::string id = textOf(message, "client_msg_id");
            // The id is copied into the posted task, and echoReads looks it up again when the
            // delay has passed, so it works on the message as it stands then.
            StandInRuntime::ins().post([id] { echoReads(id); }, kEchoReadDelayMs);
        }
    });
    return true;
}();

}  // namespace

NIM_EXPORT void nim_msglog_query_msg_async(const char* accountId, int type, int limit,
                                           std::int64_t anchorTime, const char* ext, QueryCb cb,
                                           const void* userData) {
    StandInRuntime::ins().record(
        "nim_msglog_query_msg_async",
        Args().text(accountId).num(type).num(limit).num(anchorTime).text(ext).fn(cb).ptr(userData));
    // The same account text is both the session searched and the id echoed to the callback;
    // anchorTime acts as the strict upper time bound, 0 giving the newest messages.
    const std::string id = safe(accountId);
    answerQuery("nim_msglog_query_msg_async", 200, queryResult(messagesOf(id, limit, anchorTime)),
                id, type, cb, userData);
}

NIM_EXPORT void nim_msglog_query_msg_by_id_async(const char* clientMsgId, const char* ext,
                                                 ByIdCb cb, const void* userData) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_msglog_query_msg_by_id_async",
              Args().text(clientMsgId).text(ext).fn(cb).ptr(userData));
    // The call is recorded even without a callback, but then no lookup or answer happens.
    if (!cb) {
        return;
    }
    const std::string id = safe(clientMsgId);
    const Json::Value message = MessageStore::ins().find(id);
    // A held message is answered with 200 and its JSON; an unknown id gets 404 with empty text,
    // while the requested id is passed back either way.
    const bool found = message.isObject();
    rt.answer("nim_msglog_query_msg_by_id_async",
              {Reply::of(found ? 200 : kNotFound, found ? compact(message) : std::string())},
              [cb, userData, id](const Reply& r) {
                  cb(r.code, id.c_str(), r.jsonText(), r.ext.c_str(), userData);
              });
}

// The stand-in's server history is its local log; the extension's
// "query_msg_type_list" filters it.
NIM_EXPORT void nim_msglog_query_msg_online_async(const char* id, int type, int limit,
                                                  std::int64_t first, std::int64_t second,
                                                  std::int64_t third, bool firstFlag,
                                                  bool secondFlag, const char* ext, QueryCb cb,
                                                  const void* userData) {
    StandInRuntime::ins().record("nim_msglog_query_msg_online_async", Args()
                                                                          .text(id)
                                                                          .num(type)
                                                                          .num(limit)
                                                                          .num(first)
                                                                          .num(second)
                                                                          .num(third)
                                                                          .flag(firstFlag)
                                                                          .flag(secondFlag)
                                                                          .text(ext)
                                                                          .fn(cb)
                                                                          .ptr(userData));
    // Only limit and the extension's type list shape the result; the three time or id numbers and
    // both flags are recorded and otherwise ignored.
    const Json::Value extension = parse(ext);
    // An unparseable extension, a non-object or a missing key all give an empty set, meaning every
    // message type.
    const std::set<int> types =
        typesOf(extension.isObject() ? extension["query_msg_type_list"] : Json::Value());
    answerQuery("nim_msglog_query_msg_online_async", 200,
                queryResult(messagesOf(safe(id), limit, 0, types)), safe(id), type, cb, userData);
}

// Messages of the sessions listed (all sessions for "null"), whose body holds the
// search text when one is given.
NIM_EXPORT void nim_msglog_query_msg_by_options_async(int scope, const char* ids, int limit,
                                                      std::int64_t fromTime, std::int64_t endTime,
                                                      const char* endClientMsgId, int first,
                                                      int second, const char* text, const char* ext,
                                                      QueryCb cb, const void* userData) {
    StandInRuntime::ins().record("nim_msglog_query_msg_by_options_async", Args()
                                                                              .num(scope)
                                                                              .text(ids)
                                                                              .num(limit)
                                                                              .num(fromTime)
                                                                              .num(endTime)
                                                                              .text(endClientMsgId)
                                                                              .num(first)
                                                                              .num(second)
                                                                              .text(text)
                                                                              .text(ext)
                                                                              .fn(cb)
                                                                              .ptr(userData));
    // Only the id list, limit and search text select messages; the times, end id and the two ints
    // are recorded but unused.
    std::vector<std::string> talkIds;
    const Json::Value list = parse(ids);
    // A non-array (such as "null" or bad JSON) means every session; an empty array means none,
    // giving an empty result, and non-string entries are dropped.
    if (list.isArray()) {
        for (const auto& item : list) {
            if (item.isString()) {
                talkIds.push_back(item.asString());
            }
        }
    } else {
        talkIds = MessageStore::ins().talkIds();
    }
    Json::Value found(Json::arrayValue);
    for (const auto& talkId : talkIds) {
        // Each session supplies up to limit matches and the total is capped at limit, so earlier
        // sessions fill first: limit 3 with A holding 2 matches and B 5 gives A's 2 plus B's
        // newest 1.
        for (const auto& message : messagesOf(talkId, limit, 0, {}, safe(text))) {
            if (static_cast<int>(found.size()) < limit) {
                found.append(message);
            }
        }
    }
    // The answer carries an empty id, and scope is passed back in the session-type slot.
    answerQuery("nim_msglog_query_msg_by_options_async", 200, queryResult(found), "", scope, cb,
                userData);
}

NIM_EXPORT void nim_msglog_query_the_message_of_the_specified_type_async(
    int scope, const char* id, int limit, std::int64_t fromTime, std::int64_t endTime,
    const char* endClientMsgId, int value, const char* types, const char* ext, QueryCb cb,
    const void* userData) {
    StandInRuntime::ins().record("nim_msglog_query_the_message_of_the_specified_type_async",
                                 Args()
                                     .num(scope)
                                     .text(id)
                                     .num(limit)
                                     .num(fromTime)
                                     .num(endTime)
                                     .text(endClientMsgId)
                                     .num(value)
                                     .text(types)
                                     .text(ext)
                                     .fn(cb)
                                     .ptr(userData));
    // The types text goes through typesOf, so an empty array, a non-array or bad JSON returns
    // messages of every type, not none; times, end id and value are ignored.
    answerQuery("nim_msglog_query_the_message_of_the_specified_type_async", 200,
                queryResult(messagesOf(safe(id), limit, 0, typesOf(parse(types)))), safe(id), scope,
                cb, userData);
}

// Whether the peer has read a message the log holds.
NIM_EXPORT bool nim_msglog_query_be_readed(const char* msgJson, const char* ext) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_msglog_query_be_readed", Args().text(msgJson).text(ext));
    // The message text only supplies a client_msg_id; the answer depends on the stored copy, so a
    // message not in the log cannot count as read.
    const Json::Value kept = MessageStore::ins().find(textOf(parse(msgJson), "client_msg_id"));
    const bool read = numberOf(kept, "log_status") == MessageStore::kReceipt;
    // The computed flag goes through rt.result, and the function returns what that gives back as a
    // bool.
    return rt.result("nim_msglog_query_be_readed", read).asBool();
}

NIM_EXPORT bool nim_msglog_query_receipt_sent(const char* msgJson, const char* ext) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_msglog_query_receipt_sent", Args().text(msgJson).text(ext));
    // True only for ids that a send_receipt call answered with 200, since that is the one place
    // the log is added to, until the runtime's reset clears it.
    const bool sent = ReceiptLog::ins().contains(textOf(parse(msgJson), "client_msg_id"));
    return rt.result("nim_msglog_query_receipt_sent", sent).asBool();
}

NIM_EXPORT void nim_msglog_send_receipt_async(const char* msgJson, const char* ext, StatusCb cb,
                                              const void* userData) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_msglog_send_receipt_async", Args().text(msgJson).text(ext).fn(cb).ptr(userData));
    const Json::Value message = parse(msgJson);
    const std::string clientMsgId = textOf(message, "client_msg_id");
    const std::string from = textOf(message, "from_id");
    // Stays 414 when the message has no client_msg_id or no from_id.
    int code = kParamError;
    Json::Value changes(Json::arrayValue);
    if (!clientMsgId.empty() && !from.empty()) {
        const Json::Value kept = MessageStore::ins().find(clientMsgId);
        // A message from "echo" is acknowledged even if the log lacks it; any other sender needs
        // the stored copy to be unread or read, else 404.
        code = from == kEcho || isReceived(kept) ? 200 : kNotFound;
    }
    if (code == 200) {
        // The change's timetag comes from the message text passed in, not the stored copy; on
        // failure the callback gets an empty array "[]".
        ReceiptLog::ins().add(clientMsgId);
        Json::Value change(Json::objectValue);
        change["status"] = MessageStore::kReceipt;
        change["talk_id"] = from;
        change["msg_timetag"] = numberOf(message, "time");
        changes.append(change);
    }
    // Only this callback hears of the receipt; unlike echoReads, nothing is fired to the
    // status-changed registration here.
    if (cb) {
        rt.answer(
            "nim_msglog_send_receipt_async", {Reply::of(code, compact(changes))},
            [cb, userData](const Reply& r) { cb(r.code, r.jsonText(), r.ext.c_str(), userData); });
    }
}

NIM_EXPORT void nim_msglog_reg_status_changed_cb(const char* ext, StatusCb cb,
                                                 const void* userData) {
    auto& rt = StandInRuntime::ins();
    rt.record(kRegStatus, Args().text(ext).fn(cb).ptr(userData));
    // A null callback leaves this Deliver empty, and the empty one is still registered under the
    // same key.
    StandInRuntime::Deliver deliver;
    if (cb) {
        deliver = [cb, userData](const Reply& r) {
            cb(r.code, r.jsonText(), r.ext.c_str(), userData);
        };
    }
    rt.registerHandler(kRegStatus, deliver);
}

NIM_EXPORT void nim_msglog_batch_status_read_async(const char* accountId, int type, const char* ext,
                                                   CodeTextTypeCb cb, const void* userData) {
    StandInRuntime::ins().record("nim_msglog_batch_status_read_async",
                                 Args().text(accountId).num(type).text(ext).fn(cb).ptr(userData));
    const std::string id = safe(accountId);
    // Only this one session is marked; the type is passed back unchanged and the answer is 200
    // even when nothing was unread.
    markRead(&id);
    answerCodeTextType("nim_msglog_batch_status_read_async", 200, id, type, cb, userData);
}

NIM_EXPORT void nim_msglog_batch_status_delete_async(const char* accountId, int type,
                                                     const char* ext, CodeTextTypeCb cb,
                                                     const void* userData) {
    StandInRuntime::ins().record("nim_msglog_batch_status_delete_async",
                                 Args().text(accountId).num(type).text(ext).fn(cb).ptr(userData));
    const std::string id = safe(accountId);
    // Every message of the session is removed by client id, and 200 is answered even for an
    // unknown or empty session.
    for (const auto& message : MessageStore::ins().session(id)) {
        MessageStore::ins().remove(textOf(message, "client_msg_id"));
    }
    answerCodeTextType("nim_msglog_batch_status_delete_async", 200, id, type, cb, userData);
}

NIM_EXPORT void nim_msglog_set_status_async(const char* msgId, int status, const char* ext,
                                            CodeTextCb cb, const void* userData) {
    StandInRuntime::ins().record("nim_msglog_set_status_async",
                                 Args().text(msgId).num(status).text(ext).fn(cb).ptr(userData));
    // Any int is written unchecked; setting kUnread here makes later batch or read-all calls flip
    // it to kRead.
    const bool kept = MessageStore::ins().update(
        safe(msgId), [status](Json::Value& message) { message["log_status"] = status; });
    answerCodeText("nim_msglog_set_status_async", kept ? 200 : kNotFound, safe(msgId), cb,
                   userData);
}

NIM_EXPORT void nim_msglog_set_sub_status_async(const char* msgId, int subStatus, const char* ext,
                                                CodeTextCb cb, const void* userData) {
    StandInRuntime::ins().record("nim_msglog_set_sub_status_async",
                                 Args().text(msgId).num(subStatus).text(ext).fn(cb).ptr(userData));
    // The sub status is its own field, so log_status and the read bookkeeping are untouched.
    const bool kept = MessageStore::ins().update(
        safe(msgId), [subStatus](Json::Value& message) { message["log_sub_status"] = subStatus; });
    answerCodeText("nim_msglog_set_sub_status_async", kept ? 200 : kNotFound, safe(msgId), cb,
                   userData);
}

NIM_EXPORT void nim_msglog_update_localext_async(const char* msgId, const char* localExt,
                                                 const char* ext, CodeTextCb cb,
                                                 const void* userData) {
    StandInRuntime::ins().record("nim_msglog_update_localext_async",
                                 Args().text(msgId).text(localExt).text(ext).fn(cb).ptr(userData));
    const std::string value = safe(localExt);
    // The text is stored as one string value without parsing, replacing any earlier local_ext.
    const bool kept = MessageStore::ins().update(
        safe(msgId), [&value](Json::Value& message) { message["local_ext"] = value; });
    answerCodeText("nim_msglog_update_localext_async", kept ? 200 : kNotFound, safe(msgId), cb,
                   userData);
}

// The message goes into the log under the talk id given.
NIM_EXPORT void nim_msglog_insert_msglog_async(const char* talkId, const char* msgJson, bool flag,
                                               const char* ext, CodeTextCb cb,
                                               const void* userData) {
    StandInRuntime::ins().record(
        "nim_msglog_insert_msglog_async",
        Args().text(talkId).text(msgJson).flag(flag).text(ext).fn(cb).ptr(userData));
    // The flag is recorded only; the text is answered with the client id even when that id is
    // empty.
    Json::Value message = parse(msgJson);
    const std::string clientMsgId = textOf(message, "client_msg_id");
    int code = kParamError;
    // An object with a client_msg_id and a non-empty talk id is required, otherwise 414.
    if (message.isObject() && !safe(talkId).empty() && !clientMsgId.empty()) {
        // The argument overrides any talk_id inside the message JSON.
        message["talk_id"] = safe(talkId);
        // A missing, zero or negative time is replaced with the store's next timetag, so the
        // message still sorts into the session.
        if (numberOf(message, "time") <= 0) {
            message["time"] = Json::Int64(MessageStore::ins().nextTimetag());
        }
        // A refusal from the store's add is also answered as 414.
        code = MessageStore::ins().add(message) ? 200 : kParamError;
    }
    answerCodeText("nim_msglog_insert_msglog_async", code, clientMsgId, cb, userData);
}

NIM_EXPORT void nim_msglog_delete_async(const char* sessionId, int type, const char* msgId,
                                        const char* ext, CodeTextCb cb, const void* userData) {
    StandInRuntime::ins().record(
        "nim_msglog_delete_async",
        Args().text(sessionId).num(type).text(msgId).text(ext).fn(cb).ptr(userData));
    const Json::Value kept = MessageStore::ins().find(safe(msgId));
    // The && means remove only runs when the stored talk_id equals the session given, so an id
    // from another session is kept and answered 404; type is ignored.
    const bool found =
        textOf(kept, "talk_id") == safe(sessionId) && MessageStore::ins().remove(safe(msgId));
    answerCodeText("nim_msglog_delete_async", found ? 200 : kNotFound, safe(msgId), cb, userData);
}

NIM_EXPORT void nim_msglog_delete_by_session_type_async(bool flag, int type, const char* ext,
                                                        CodeTextTypeCb cb, const void* userData) {
    StandInRuntime::ins().record("nim_msglog_delete_by_session_type_async",
                                 Args().flag(flag).num(type).text(ext).fn(cb).ptr(userData));
    // Walks the copy from allMessages so removals don't disturb the iteration; a message is
    // removed when its to_type equals the type given, and the flag is ignored.
    for (const auto& message : allMessages()) {
        if (numberOf(message, "to_type") == type) {
            MessageStore::ins().remove(textOf(message, "client_msg_id"));
        }
    }
    answerCodeTextType("nim_msglog_delete_by_session_type_async", 200, "", type, cb, userData);
}

NIM_EXPORT void nim_msglog_delete_all_async(bool flag, const char* ext, CodeCb cb,
                                            const void* userData) {
    StandInRuntime::ins().record("nim_msglog_delete_all_async",
                                 Args().flag(flag).text(ext).fn(cb).ptr(userData));
    // The flag is recorded only; the answer is 200 whatever the store held.
    MessageStore::ins().clear();
    answerCode("nim_msglog_delete_all_async", 200, cb, userData);
}

NIM_EXPORT void nim_msglog_delete_history_online_async(const char* accountId, bool flag,
                                                       const char* ext, HistoryOnlineCb cb,
                                                       const void* userData) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_msglog_delete_history_online_async",
              Args().text(accountId).flag(flag).text(ext).fn(cb).ptr(userData));
    if (cb) {
        // The log is not touched; only an empty account id changes the answer to 414, and the id
        // comes back as the text.
        const int code = safe(accountId).empty() ? kParamError : 200;
        rt.answer("nim_msglog_delete_history_online_async", {Reply::of(code, safe(accountId))},
                  [cb, userData](const Reply& r) { cb(r.code, r.jsonText(), userData); });
    }
}

NIM_EXPORT void nim_msglog_read_all_async(const char* ext, CodeCb cb, const void* userData) {
    StandInRuntime::ins().record("nim_msglog_read_all_async",
                                 Args().text(ext).fn(cb).ptr(userData));
    // nullptr makes markRead walk every session the store reports.
    markRead(nullptr);
    answerCode("nim_msglog_read_all_async", 200, cb, userData);
}

// The database file is the whole log as a JSON text: {"messages":[...]}.
NIM_EXPORT void nim_msglog_export_db_async(const char* path, const char* ext, CodeCb cb,
                                           const void* userData) {
    StandInRuntime::ins().record("nim_msglog_export_db_async",
                                 Args().text(path).text(ext).fn(cb).ptr(userData));
    Json::Value db(Json::objectValue);
    db["messages"] = allMessages();
    // trunc overwrites any earlier file at the path.
    std::ofstream file(safe(path), std::ios::binary | std::ios::trunc);
    file << compact(db);
    file.close();
    // The stream is tested after close: a failed open or a failed write leaves it failed, which
    // answers 500.
    answerCode("nim_msglog_export_db_async", file ? 200 : kFileError, cb, userData);
}

// Reads a file written by the export: one progress call per message (messages
// done, messages in the file), then the result.
NIM_EXPORT void nim_msglog_import_db_async(const char* path, const char* ext, CodeCb resultCb,
                                           const void* resultUserData, ImportProgressCb progressCb,
                                           const void* progressUserData) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_msglog_import_db_async", Args()
                                                .text(path)
                                                .text(ext)
                                                .fn(resultCb)
                                                .ptr(resultUserData)
                                                .fn(progressCb)
                                                .ptr(progressUserData));
    std::ifstream file(safe(path), std::ios::binary);
    // An unopened file yields empty text, and the is_open check below turns that into 500.
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const Json::Value db = parse(text.c_str());
    int code = kFileError;
    // The file must hold an object with a "messages" array; otherwise 500 and nothing is added.
    if (file.is_open() && db.isObject() && db["messages"].isArray()) {
        code = 200;
        const std::int64_t total = db["messages"].size();
        std::int64_t done = 0;
        for (const auto& message : db["messages"]) {
            // The store's answer is ignored, so a refused or repeated message still counts as done
            // and the result stays 200.
            MessageStore::ins().add(message);
            ++done;
            if (progressCb) {
                // done and total are copied into each posted task, so three messages give progress
                // calls (1, 3), (2, 3), (3, 3).
                rt.post([progressCb, progressUserData, done, total] {
                    progressCb(done, total, "", progressUserData);
                });
            }
        }
    }
    if (resultCb) {
        rt.answer("nim_msglog_import_db_async", {Reply::of(code, "")},
                  [resultCb, resultUserData](const Reply& r) {
                      resultCb(r.code, r.ext.c_str(), resultUserData);
                  });
    }
}
