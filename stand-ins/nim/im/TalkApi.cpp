// "nim_talk_*" functions of the stand-in IM runtime. Sent and received messages
// go into the MessageStore; a message sent to the account "echo" is answered by
// "echo" with the same body shortly after, so that someone trying the client
// sees replies.
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>

#include "JsonKit.h"
#include "MessageStore.h"
#include "NimExport.h"
#include "StandInRuntime.h"

namespace {

using standin::compact;
using standin::numberOf;
using standin::parse;
using standin::textOf;

using nim_talk_progress_cb_func = void (*)(std::int64_t first, std::int64_t second,
                                           const char* jsonExtension, const void* userData);
using nim_talk_content_cb_func = void (*)(const char* content, const char* jsonExtension,
                                          const void* userData);
using nim_talk_filter_cb_func = bool (*)(const char* content, const char* jsonExtension,
                                         const void* userData);

// Messages sent to this account are answered by `sendEcho` once their send is acknowledged; the
// answer comes from it, and its session is named after it.
constexpr const char* kEchoAccount = "echo";
// Delay in milliseconds between a successful acknowledgement to the echo account and the echo's
// arrival, passed to `post`.
constexpr int kEchoDelayMs = 300;
// Code answered by `nim_talk_send_msg` when the message lacks a client id or a receiver; nothing
// is logged then, but the acknowledgement still goes out.
constexpr int kParamError = 414;
// Code answered by `nim_talk_recall_msg` when no logged message was removed, including a second
// recall of the same id.
constexpr int kNotFound = 404;

// Each registration name is used both as the journal name passed to `record` and as the key for
// `registerHandler`; `sendEcho` fires `kRegReceive`, and the filter's answer is noted under
// `kRegFilter`.
const char* kRegAck = "nim_talk_reg_ack_cb";
const char* kRegReceive = "nim_talk_reg_receive_cb";
const char* kRegReceiveMsgs = "nim_talk_reg_receive_msgs_cb";
const char* kRegBroadcast = "nim_talk_reg_receive_broadcast_cb";
const char* kRegBroadcastMsgs = "nim_talk_reg_receive_broadcast_msgs_cb";
const char* kRegRecall = "nim_talk_reg_recall_msg_cb";
const char* kRegFilter = "nim_talk_reg_notification_filter_cb";

// A client message id in the client's own form: 38 characters with braces.
std::string newClientMsgId() {
    // Both are static and shared by every call; the mutex serialises use of the generator, which
    // does not guard itself against concurrent calls.
    static std::mutex mutex;
    static std::mt19937_64 random{std::random_device{}()};
    std::lock_guard<std::mutex> lock(mutex);
    // Two 64-bit draws supply all the random digits: `high` fills the first three groups and `low`
    // the last two.
    const std::uint64_t high = random();
    const std::uint64_t low = random();
    char text[40];
    // The printed text is 1 + 8 + 1 + 4 + 1 + 4 + 1 + 4 + 1 + 12 + 1 = 38 characters, which fits
    // in 40 with its terminator. The third group begins with a literal 4, and the fourth has its
    // top bit set and the next one clear, as in a version-4 UUID.
    std::snprintf(text, sizeof(text), "{%08x-%04x-4%03x-%04x-%012llx}",
                  static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xFFFF),
                  static_cast<unsigned>(high & 0x0FFF),
                  static_cast<unsigned>(0x8000 | ((low >> 48) & 0x3FFF)),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
    return text;
}

// A received message as the runtime logs it: one-to-one sessions are named
// after the peer, and a message nobody has read is unread.
void keepReceived(const Json::Value& envelope) {
    // Anything that is not an object, such as a failed parse, is dropped without logging.
    if (!envelope.isObject()) {
        return;
    }
    // A single received message comes wrapped under "content" (as `sendEcho` builds it), while a
    // batch item is the message itself. Either way a copy is taken, so the edits below do not
    // touch the caller's value.
    Json::Value message = envelope.isMember("content") ? envelope["content"] : envelope;
    // A message without a client id is not logged: the store is keyed by that id and refuses an
    // empty one.
    if (!message.isObject() || textOf(message, "client_msg_id").empty()) {
        return;
    }
    auto& store = MessageStore::ins();
    if (textOf(message, "talk_id").empty()) {
        // For a one-to-one message (to_type 0) the session is the sender. For example, from "ann"
        // with to_type 0 the talk_id becomes "ann"; for any other to_type it is "to_accid", such
        // as a team.
        message["talk_id"] = numberOf(message, "to_type") == 0 ? textOf(message, "from_id")
                                                               : textOf(message, "to_accid");
    }
    // A missing or non-positive time is replaced by the store's next time tag, so the message
    // sorts as the newest.
    if (numberOf(message, "time") <= 0) {
        message["time"] = Json::Int64(store.nextTimetag());
    }
    // A status already present is kept; only an absent one becomes unread.
    if (!message.isMember("log_status")) {
        message["log_status"] = MessageStore::kUnread;
    }
    // Adding replaces any message with the same client id, so a message delivered twice (for
    // example, the echo logged by `sendEcho` and again by the receive hook) stays a single entry.
    store.add(message);
}

// Recalled messages leave the log.
void forgetRecalled(const Reply& reply) {
    // A failed recall answer leaves the log unchanged.
    if (reply.code != 200) {
        return;
    }
    // The answer's body is a list of recall items whose "msg_id" is the client id, the form that
    // `nim_talk_recall_msg` builds.
    const Json::Value list = parse(reply.jsonText());
    if (!list.isArray()) {
        return;
    }
    for (const auto& item : list) {
        const std::string id = textOf(item, "msg_id");
        if (!id.empty()) {
            // The result is ignored: an item already taken out (as `nim_talk_recall_msg` does
            // before answering) simply finds nothing to remove.
            MessageStore::ins().remove(id);
        }
    }
}

// The message object for the extension of the echo: the sender's and the
// receiver's data of the hub's extension trade places.
Json::Value echoExtension(const Json::Value& sent) {
    // "server_ext" is JSON text held inside the message. If it is missing or does not parse to an
    // object, the result is null and the echo carries no extension.
    Json::Value ext = parse(textOf(sent, "server_ext").c_str());
    if (!ext.isObject()) {
        return Json::Value();
    }
    Json::Value swapped(Json::objectValue);
    // Each pair is swapped both ways. For example, {"uid":1,"toUid":2,"name":"a"} becomes
    // {"toUid":1,"uid":2,"nameTo":"a"}, and a key present on only one side just moves to its
    // partner's name.
    const std::pair<const char*, const char*> pairs[] = {
        {"uid", "toUid"}, {"name", "nameTo"}, {"avatar", "avatarTo"}};
    for (const auto& pair : pairs) {
        if (ext.isMember(pair.second)) {
            swapped[pair.first] = ext[pair.second];
        }
        if (ext.isMember(pair.first)) {
            swapped[pair.second] = ext[pair.first];
        }
    }
    // "hideReadState" is carried over unchanged; any other key of the extension is dropped.
    if (ext.isMember("hideReadState")) {
        swapped["hideReadState"] = ext["hideReadState"];
    }
    return swapped;
}

// Runs on the callback thread, posted by `acknowledge`. It logs the echo's reply as unread, then
// hands it to the registered receive callback in the same envelope a real delivery uses.
void sendEcho(const Json::Value& sent) {
    auto& store = MessageStore::ins();
    Json::Value message(Json::objectValue);
    // The reply goes back to the sender; an empty sender falls back to the runtime's own account.
    std::string self = textOf(sent, "from_id");
    if (self.empty()) {
        self = store.selfAccount();
    }
    message["to_type"] = 0;
    message["to_accid"] = self;
    message["from_id"] = kEchoAccount;
    message["from_nick"] = kEchoAccount;
    message["talk_id"] = kEchoAccount;
    message["client_msg_id"] = newClientMsgId();
    // Type, body and attachment are copied from the sent message (type defaulting to 0), so the
    // echo repeats it exactly.
    message["msg_type"] = sent.get("msg_type", 0);
    message["msg_body"] = textOf(sent, "msg_body");
    message["msg_attach"] = textOf(sent, "msg_attach");
    const Json::Value ext = echoExtension(sent);
    if (!ext.isNull()) {
        message["server_ext"] = compact(ext);
    }
    // A fresh time tag and server id place the echo after the message it answers.
    message["time"] = Json::Int64(store.nextTimetag());
    message["server_msg_id"] = Json::Int64(store.nextServerId());
    message["log_status"] = MessageStore::kUnread;
    message["log_sub_status"] = 0;
    store.add(message);

    // `keepReceived` unwraps this envelope, so the receive hook logs the same message again;
    // because its client id is unchanged, the entry is replaced rather than duplicated.
    Json::Value envelope(Json::objectValue);
    envelope["rescode"] = 200;
    envelope["feature"] = 0;
    envelope["content"] = message;
    StandInRuntime::ins().fire(kRegReceive, Reply::of(200, compact(envelope)));
}

// The acknowledgement of a send, on the callback thread: the logged message is
// marked sent (or failed) and the registered acknowledgement callback is called.
void acknowledge(const Reply& reply) {
    const Json::Value ack = parse(reply.jsonText());
    // The acknowledgement's "msg_id" carries the client id, which `nim_talk_send_msg` puts there.
    const std::string clientMsgId = textOf(ack, "msg_id");
    // Only rescode 200 counts as sent; every other code marks the logged message failed.
    const bool sent = numberOf(ack, "rescode") == 200;
    Json::Value message;
    // With an empty client id there is nothing to update, `message` stays null, and no echo
    // follows.
    if (!clientMsgId.empty()) {
        // The closure copies the updated entry out, so the echo is built from the logged message,
        // including a sender the send filled in.
        MessageStore::ins().update(clientMsgId, [&](Json::Value& kept) {
            kept["log_status"] = sent ? MessageStore::kSent : MessageStore::kSendFailed;
            message = kept;
        });
    }
    // The copy fired to the acknowledgement callback carries no delay of its own.
    Reply now = reply;
    now.delayMs = 0;
    StandInRuntime::ins().fire(kRegAck, now);
    // For an unlogged message `message` is null, its "to_accid" reads as empty, and no echo is
    // posted. The lambda captures `message` by value, so it outlives this call.
    if (sent && textOf(message, "to_accid") == kEchoAccount) {
        StandInRuntime::ins().post([message] { sendEcho(message); }, kEchoDelayMs);
    }
}

// A registration whose callback takes (content, extension, user data); `before`
// runs on each event first (logging what arrives).
void registerContent(const char* regFn, const char* jsonExtension, nim_talk_content_cb_func cb,
                     const void* userData, void (*before)(const Reply&)) {
    auto& rt = StandInRuntime::ins();
    // The registration is journaled even when `cb` is null.
    rt.record(regFn, Args().text(jsonExtension).fn(cb).ptr(userData));
    StandInRuntime::Deliver deliver;
    // With a null `cb` an empty `Deliver` is registered, and `before` never runs for that
    // registration either, so nothing is logged from its events.
    if (cb) {
        deliver = [cb, userData, before](const Reply& r) {
            if (before) {
                before(r);
            }
            // `before` runs first, so the message is already in the log when the client's callback
            // sees it.
            cb(r.jsonText(), r.ext.c_str(), userData);
        };
    }
    rt.registerHandler(regFn, deliver);
}

void keepReceivedReply(const Reply& reply) {
    // Handles a single-message event: the reply text is parsed and handed whole to `keepReceived`,
    // which unwraps the envelope.
    keepReceived(parse(reply.jsonText()));
}

void keepReceivedBatch(const Reply& reply) {
    const Json::Value list = parse(reply.jsonText());
    // A batch that is not an array logs nothing; each item goes through `keepReceived` on its own.
    if (list.isArray()) {
        for (const auto& item : list) {
            keepReceived(item);
        }
    }
}

}  // namespace

NIM_EXPORT void nim_talk_send_msg(const char* json, const char* jsonExtension,
                                  nim_talk_progress_cb_func cb, const void* userData) {
    auto& rt = StandInRuntime::ins();
    auto& store = MessageStore::ins();
    rt.record("nim_talk_send_msg", Args().text(json).text(jsonExtension).fn(cb).ptr(userData));
    Json::Value message = parse(json);
    // Both the client id and the receiver are required; without either, the code becomes 414.
    const std::string clientMsgId = textOf(message, "client_msg_id");
    const std::string receiver = textOf(message, "to_accid");
    // The time tag is drawn even when the send fails, so that the acknowledgement always carries
    // one.
    const std::int64_t timetag = store.nextTimetag();
    int code = 200;
    if (clientMsgId.empty() || receiver.empty()) {
        code = kParamError;
    } else {
        if (textOf(message, "from_id").empty()) {
            message["from_id"] = store.selfAccount();
        }
        // The session is named after the receiver, whatever the to_type.
        message["talk_id"] = receiver;
        message["time"] = Json::Int64(timetag);
        message["server_msg_id"] = Json::Int64(store.nextServerId());
        // The message stays in the sending state until `acknowledge` marks it sent or failed.
        message["log_status"] = MessageStore::kSending;
        store.add(message);
    }
    if (cb) {
        // One progress event: everything there is went up.
        Json::Int64 total = 0;
        const Json::Value attach = parse(textOf(message, "msg_attach").c_str());
        // Progress counts the attachment's "size" when positive; otherwise it counts the body's
        // length. For example, body "hello" without an attachment gives (5, 5).
        total = numberOf(attach, "size");
        if (total <= 0) {
            total = static_cast<Json::Int64>(textOf(message, "msg_body").size());
        }
        // The progress event is posted without delay, ahead of the acknowledgement.
        rt.post([cb, userData, total] { cb(total, total, "", userData); });
    }
    Json::Value ack(Json::objectValue);
    ack["rescode"] = code;
    ack["msg_id"] = clientMsgId;
    ack["talk_id"] = receiver;
    ack["msg_timetag"] = Json::Int64(timetag);
    // The acknowledgement reply is handed to `answer` together with `acknowledge`, which updates
    // the log and calls the registered acknowledgement callback.
    rt.answer("nim_talk_send_msg", {Reply::of(code, compact(ack))}, &acknowledge);
}

NIM_EXPORT void nim_talk_stop_send_msg(const char* json, const char* jsonExtension) {
    // Only journaled: an acknowledgement already queued is not withdrawn.
    StandInRuntime::ins().record("nim_talk_stop_send_msg", Args().text(json).text(jsonExtension));
}

NIM_EXPORT void nim_talk_reg_ack_cb(const char* jsonExtension, nim_json_transport_cb_func cb,
                                    const void* userData) {
    auto& rt = StandInRuntime::ins();
    rt.record(kRegAck, Args().text(jsonExtension).fn(cb).ptr(userData));
    StandInRuntime::Deliver deliver;
    if (cb) {
        // Acknowledgement callbacks take only the reply text and the user data, without an
        // extension.
        deliver = [cb, userData](const Reply& r) { cb(r.jsonText(), userData); };
    }
    rt.registerHandler(kRegAck, deliver);
}

NIM_EXPORT void nim_talk_reg_receive_cb(const char* jsonExtension, nim_talk_content_cb_func cb,
                                        const void* userData) {
    // Single received messages are logged before the callback runs.
    registerContent(kRegReceive, jsonExtension, cb, userData, &keepReceivedReply);
}

NIM_EXPORT void nim_talk_reg_receive_msgs_cb(const char* jsonExtension, nim_talk_content_cb_func cb,
                                             const void* userData) {
    registerContent(kRegReceiveMsgs, jsonExtension, cb, userData, &keepReceivedBatch);
}

NIM_EXPORT void nim_talk_reg_receive_broadcast_cb(const char* jsonExtension,
                                                  nim_talk_content_cb_func cb,
                                                  const void* userData) {
    // Broadcasts pass no `before` hook, so they never enter the message log.
    registerContent(kRegBroadcast, jsonExtension, cb, userData, nullptr);
}

NIM_EXPORT void nim_talk_reg_receive_broadcast_msgs_cb(const char* jsonExtension,
                                                       nim_talk_content_cb_func cb,
                                                       const void* userData) {
    registerContent(kRegBroadcastMsgs, jsonExtension, cb, userData, nullptr);
}

NIM_EXPORT void nim_talk_reg_recall_msg_cb(const char* jsonExtension, nim_code_json_ext_cb_func cb,
                                           const void* userData) {
    auto& rt = StandInRuntime::ins();
    rt.record(kRegRecall, Args().text(jsonExtension).fn(cb).ptr(userData));
    StandInRuntime::Deliver deliver;
    if (cb) {
        deliver = [cb, userData](const Reply& r) {
            // A recall arriving from the other side removes the listed messages before the client
            // hears of it.
            forgetRecalled(r);
            cb(r.code, r.jsonText(), r.ext.c_str(), userData);
        };
    }
    rt.registerHandler(kRegRecall, deliver);
}

// The filter's answer is noted for tests ("answers" of the control interface).
NIM_EXPORT void nim_talk_reg_notification_filter_cb(const char* jsonExtension,
                                                    nim_talk_filter_cb_func cb,
                                                    const void* userData) {
    auto& rt = StandInRuntime::ins();
    rt.record(kRegFilter, Args().text(jsonExtension).fn(cb).ptr(userData));
    StandInRuntime::Deliver deliver;
    if (cb) {
        deliver = [cb, userData](const Reply& r) {
            const bool keep = cb(r.jsonText(), r.ext.c_str(), userData);
            // Each answer of the filter is recorded with `noteAnswer`, so that tests can read it
            // back.
            StandInRuntime::ins().noteAnswer(kRegFilter, keep);
        };
    }
    rt.registerHandler(kRegFilter, deliver);
}

// Recalls a logged message: the answer lists it once, and it leaves the log.
NIM_EXPORT void nim_talk_recall_msg(const char* json, const char* notify, const char* jsonExtension,
                                    nim_code_json_ext_cb_func cb, const void* userData) {
    auto& rt = StandInRuntime::ins();
    auto& store = MessageStore::ins();
    rt.record("nim_talk_recall_msg",
              Args().text(json).text(notify).text(jsonExtension).fn(cb).ptr(userData));
    // The message is looked up by the request's client id; an unknown id gives a non-object, and
    // the answer is 404 with an empty list.
    const Json::Value kept = store.find(textOf(parse(json), "client_msg_id"));
    Json::Value list(Json::arrayValue);
    int code = kNotFound;
    // Taken out of the log at once, so that a second request finds nothing.
    if (kept.isObject() && store.remove(textOf(kept, "client_msg_id"))) {
        code = 200;
        Json::Value item(Json::objectValue);
        item["from_id"] = textOf(kept, "from_id");
        // "to_id" comes from the kept "to_accid"; "time" is the moment of recall, while "msg_time"
        // is the message's own time.
        item["to_id"] = textOf(kept, "to_accid");
        item["msg_id"] = textOf(kept, "client_msg_id");
        // A null `notify` becomes an empty string.
        item["notify"] = notify ? notify : "";
        item["from_nick"] = textOf(kept, "from_nick");
        // The recall is always attributed to the runtime's own account.
        item["operator_id"] = store.selfAccount();
        item["to_type"] = Json::Int64(numberOf(kept, "to_type"));
        item["time"] = Json::Int64(store.nextTimetag());
        item["feature"] = 0;
        item["msg_exist"] = true;
        item["msg_time"] = Json::Int64(numberOf(kept, "time"));
        list.append(item);
    }
    rt.answer("nim_talk_recall_msg", {Reply::of(code, compact(list))},
              [cb, userData](const Reply& r) {
                  // `forgetRecalled` finds nothing left to remove here; the client's callback is
                  // optional.
                  forgetRecalled(r);
                  if (cb) {
                      cb(r.code, r.jsonText(), r.ext.c_str(), userData);
                  }
              });
}

// The source message readdressed under a new client id, with the new settings.
NIM_EXPORT char* nim_talk_create_retweet_msg(const char* srcJson, const char* clientMsgId,
                                             int sessionType, const char* receiverId,
                                             const char* settings, std::int64_t timetag) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_talk_create_retweet_msg", Args()
                                                 .text(srcJson)
                                                 .text(clientMsgId)
                                                 .num(sessionType)
                                                 .text(receiverId)
                                                 .text(settings)
                                                 .num(timetag));
    Json::Value message = parse(srcJson);
    Json::Value made;
    if (message.isObject()) {
        // These fields describe the original delivery, so they are dropped rather than inherited
        // by the new message.
        for (const char* key : {"server_msg_id", "from_client_type", "from_device_id", "from_nick",
                                "log_status", "log_sub_status", "time"}) {
            message.removeMember(key);
        }
        // Null pointers become empty strings.
        const std::string id = clientMsgId ? clientMsgId : "";
        const std::string receiver = receiverId ? receiverId : "";
        message["client_msg_id"] = id;
        message["to_type"] = sessionType;
        message["to_accid"] = receiver;
        message["talk_id"] = receiver;
        message["from_id"] = MessageStore::ins().selfAccount();
        // "res_id" is rewritten only when the source message already has one.
        if (message.isMember("res_id")) {
            message["res_id"] = id;
        }
        const Json::Value options = parse(settings);
        if (options.isObject()) {
            for (const auto& key : options.getMemberNames()) {
                // The settings are applied last, so they override any key, even the receiver or
                // client id set just above.
                message[key] = options[key];
            }
        }
        // A non-positive `timetag` leaves the message without a time, since the source's own time
        // was removed.
        if (timetag > 0) {
            message["time"] = Json::Int64(timetag);
        }
        // A source that is not an object leaves `made` null.
        made = compact(message);
    }
    // `made` is passed to `result` as the default; a null outcome returns nullptr, a string is
    // returned as is, and any other value is compacted to text.
    const Json::Value result = rt.result("nim_talk_create_retweet_msg", made);
    if (result.isNull()) {
        return nullptr;
    }
    return rt.allocText(result.isString() ? result.asString() : compact(result));
}

// Where the attachment lies: the message's own local path when it has one.
NIM_EXPORT char* nim_talk_get_attachment_path_from_msg(const char* json) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_talk_get_attachment_path_from_msg", Args().text(json));
    // The path is the message's "local_res_path"; an empty path becomes a null default.
    const std::string path = textOf(parse(json), "local_res_path");
    const Json::Value result = rt.result("nim_talk_get_attachment_path_from_msg",
                                         path.empty() ? Json::Value() : Json::Value(path));
    if (result.isNull()) {
        return nullptr;
    }
    return rt.allocText(result.asString());
}
