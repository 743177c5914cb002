// Registrations, entering, leaving and sending of the stand-in chat-room
// runtime, and the room's own events.
//
// A reply fired at a registration (nimctl_fire) carries the room id in
// "number"; the enter step, the exit reason and the link condition in
// "number2"; the error code in "code" and the text in "json".
//
// Events raised through nimctl_event, each delivered on the callback thread:
//   "message"        {"room_id", "from_id", "from_nick", "msg_type", "msg_attach", "body", ...}:
//                    another member's message, kept in the room's history and
//                    delivered to the receive registration (or, with batch
//                    reports on, as a list of one to the receive-messages one).
//   "member_enter"   {"room_id", "account_id", "nick", "avatar", "ext", "type", "guest_flag"}:
//                    a member comes in; notification 312.
//   "member_exit"    {"room_id", "account_id"}: a member leaves; notification 313.
//   "link_condition" {"room_id", "condition"}: the link to the room changed.
//   "kicked_out"     {"room_id", "reason"}: the user was put out of the room;
//                    the exit registration hears of it with code 200.
//   "room_tick"      {"room_id"}: a member of a catalogue room comes or goes
//                    (see RoomLife, which also raises the events above).
// nim_chatroom_enter also raises the events scripted "during" it (nimctl_script)
// and has them delivered before it returns.
#include "ChatRoomCallbacks.h"
#include "JsonKit.h"
#include "NimExport.h"
#include "RoomLife.h"
#include "RoomState.h"
#include "StandInRuntime.h"

namespace {

using standin::numberOf;
using standin::textOf;

const char kEnterReg[] = "nim_chatroom_reg_enter_cb";
const char kExitReg[] = "nim_chatroom_reg_exit_cb";
const char kAckReg[] = "nim_chatroom_reg_send_msg_ack_cb";
const char kReceiveReg[] = "nim_chatroom_reg_receive_msg_cb";
const char kReceiveManyReg[] = "nim_chatroom_reg_receive_msgs_cb";
const char kNotificationReg[] = "nim_chatroom_reg_receive_notification_cb";
const char kLinkReg[] = "nim_chatroom_reg_link_condition_cb";

// The enter is complete at step 5; the earlier steps report progress.
constexpr int kLastEnterStep = 5;
// Exit reason of a user who left by asking to.
constexpr int kExitByRequest = 0;
constexpr int kNotInRoom = 403;
constexpr int kTextMessage = 0;
constexpr int kBadParameter = 414;

template <class Cb, class Call>
void registration(const char* regFn, const char* jsonExtension, Cb cb, const void* userData,
                  Call call) {
    auto& rt = StandInRuntime::ins();
    rt.record(regFn, Args().text(jsonExtension).fn(cb).ptr(userData));
    StandInRuntime::Deliver deliver;
    if (cb) {
        deliver = [cb, userData, call](const Reply& r) { call(cb, r, userData); };
    }
    rt.registerHandler(regFn, deliver);
}

Reply textReply(std::int64_t roomId, const Json::Value& value, int code = 200) {
    Reply r = Reply::of(code, RoomState::compact(value));
    r.number = roomId;
    return r;
}

// Delivers a notification of the room on the callback thread.
void notify(std::int64_t roomId, const Json::Value& notification) {
    const Reply r = textReply(roomId, notification);
    StandInRuntime::ins().post([r] { StandInRuntime::ins().call(kNotificationReg, r); });
}

// Both ways in: the progress steps, then at the last step the room and the
// user's own member; the user is in from then on.
bool enter(const char* fn, std::int64_t roomId, const std::string& account, const char* infoText) {
    auto& rt = StandInRuntime::ins();
    const Json::Value info = RoomState::parse(infoText);
    const Json::Value me = RoomState::member(roomId, account, textOf(info, "nick"),
                                             textOf(info, "avatar"), textOf(info, "ext"));
    Json::Value result;
    result["my_info"] = me;
    result["room_info"] = RoomState::ins().with(roomId, [&](RoomState::Room& room) {
        Json::Value roomInfo = room.info;
        roomInfo["online_count"] =
            static_cast<int>(room.members.size() + (room.members.count(account) ? 0 : 1));
        return roomInfo;
    });
    std::vector<Reply> replies;
    for (int step = 1; step < kLastEnterStep; ++step) {
        Reply r;
        r.number2 = step;
        replies.push_back(r);
    }
    Reply done = Reply::of(200, RoomState::compact(result));
    done.number2 = kLastEnterStep;
    replies.push_back(done);
    rt.answer(fn, replies, [roomId, account, me](Reply r) {
        r.number = roomId;
        if (r.number2 == kLastEnterStep && r.code == 200) {
            RoomState::ins().with(roomId, [&](RoomState::Room& room) {
                room.self = account;
                room.members[account] = me;
                room.info["online_count"] = static_cast<int>(room.members.size());
            });
        }
        StandInRuntime::ins().call(kEnterReg, r);
        if (r.number2 == kLastEnterStep && r.code == 200) {
            RoomLife::ins().entered(roomId);
        }
    });
    return true;
}

void leave(std::int64_t roomId) {
    RoomState::ins().with(roomId, [](RoomState::Room& room) {
        room.members.erase(room.self);
        room.self.clear();
        room.info["online_count"] = static_cast<int>(room.members.size());
    });
}

// Events raised by tests.

bool onMessage(const Json::Value& data) {
    if (!data.isObject()) {
        return false;
    }
    const std::int64_t roomId = numberOf(data, "room_id");
    Json::Value message = data;
    message.removeMember("room_id");
    for (const char* key : {"from_id", "from_nick", "from_avator", "from_ext", "msg_attach", "body",
                            "ext", "anti_spam_content", "local_res_path", "res_id"}) {
        if (!message[key].isString()) {
            message[key] = "";
        }
    }
    for (const char* key : {"msg_type", "resend_flag", "anti_spam_enable", "high_priority_flag"}) {
        if (!message[key].isIntegral()) {
            message[key] = 0;
        }
    }
    message["from_client_type"] = Json::Int64(numberOf(message, "from_client_type", 1));
    message = RoomState::stamp(message, roomId);
    RoomState::ins().with(roomId, [&](RoomState::Room& room) { room.messages.push_back(message); });
    const bool batch = RoomState::ins().batchReport();
    Json::Value list(Json::arrayValue);
    list.append(message);
    const Reply one = textReply(roomId, message);
    const Reply many = textReply(roomId, list);
    StandInRuntime::ins().post([batch, one, many] {
        if (!batch || !StandInRuntime::ins().call(kReceiveManyReg, many)) {
            StandInRuntime::ins().call(kReceiveReg, one);
        }
    });
    return true;
}

bool onMemberEnter(const Json::Value& data) {
    const std::string account = textOf(data, "account_id");
    if (account.empty()) {
        return false;
    }
    const std::int64_t roomId = numberOf(data, "room_id");
    Json::Value m = RoomState::member(roomId, account, textOf(data, "nick"), textOf(data, "avatar"),
                                      textOf(data, "ext"));
    m["type"] = static_cast<int>(numberOf(data, "type"));
    m["guest_flag"] = static_cast<int>(numberOf(data, "guest_flag", 1));
    RoomState::ins().with(roomId, [&](RoomState::Room& room) {
        room.members[account] = m;
        room.info["online_count"] = static_cast<int>(room.members.size());
    });
    notify(roomId,
           RoomState::notification(RoomState::kMemberEntered, account, textOf(data, "nick"), ""));
    return true;
}

bool onMemberExit(const Json::Value& data) {
    const std::string account = textOf(data, "account_id");
    if (account.empty()) {
        return false;
    }
    const std::int64_t roomId = numberOf(data, "room_id");
    const std::string nick = RoomState::ins().with(roomId, [&](RoomState::Room& room) {
        std::string name;
        auto it = room.members.find(account);
        if (it != room.members.end()) {
            name = it->second["nick"].asString();
            room.members.erase(it);
        }
        room.info["online_count"] = static_cast<int>(room.members.size());
        return name;
    });
    notify(roomId, RoomState::notification(RoomState::kMemberExited, account, nick, ""));
    return true;
}

bool onLinkCondition(const Json::Value& data) {
    if (!data.isObject()) {
        return false;
    }
    Reply r;
    r.number = numberOf(data, "room_id");
    r.number2 = numberOf(data, "condition");
    StandInRuntime::ins().post([r] { StandInRuntime::ins().call(kLinkReg, r); });
    return true;
}

bool onKickedOut(const Json::Value& data) {
    if (!data.isObject()) {
        return false;
    }
    const std::int64_t roomId = numberOf(data, "room_id");
    leave(roomId);
    Reply r;
    r.number = roomId;
    r.number2 = numberOf(data, "reason");
    StandInRuntime::ins().post([r] { StandInRuntime::ins().call(kExitReg, r); });
    return true;
}

// Events are known from the moment the library is loaded.
const bool eventsKnown = [] {
    auto& rt = StandInRuntime::ins();
    rt.addEventHandler("message", &onMessage);
    rt.addEventHandler("member_enter", &onMemberEnter);
    rt.addEventHandler("member_exit", &onMemberExit);
    rt.addEventHandler("link_condition", &onLinkCondition);
    rt.addEventHandler("kicked_out", &onKickedOut);
    RoomLife::ins();
    return true;
}();

}  // namespace

// Registrations.

NIM_EXPORT void nim_chatroom_reg_enter_cb(const char* jsonExtension, nim_chatroom_enter_cb_func cb,
                                          const void* userData) {
    registration(kEnterReg, jsonExtension, cb, userData, [](auto f, const Reply& r, auto ud) {
        f(r.number, static_cast<int>(r.number2), r.code, r.jsonText(), r.ext.c_str(), ud);
    });
}

NIM_EXPORT void nim_chatroom_reg_exit_cb(const char* jsonExtension, nim_chatroom_exit_cb_func cb,
                                         const void* userData) {
    registration(kExitReg, jsonExtension, cb, userData, [](auto f, const Reply& r, auto ud) {
        f(r.number, r.code, static_cast<int>(r.number2), r.ext.c_str(), ud);
    });
}

NIM_EXPORT void nim_chatroom_reg_send_msg_ack_cb(const char* jsonExtension,
                                                 nim_chatroom_result_cb_func cb,
                                                 const void* userData) {
    registration(kAckReg, jsonExtension, cb, userData, [](auto f, const Reply& r, auto ud) {
        f(r.number, r.code, r.jsonText(), r.ext.c_str(), ud);
    });
}

NIM_EXPORT void nim_chatroom_reg_receive_msg_cb(const char* jsonExtension,
                                                nim_chatroom_content_cb_func cb,
                                                const void* userData) {
    registration(kReceiveReg, jsonExtension, cb, userData, [](auto f, const Reply& r, auto ud) {
        f(r.number, r.jsonText(), r.ext.c_str(), ud);
    });
}

NIM_EXPORT void nim_chatroom_reg_receive_msgs_cb(const char* jsonExtension,
                                                 nim_chatroom_content_cb_func cb,
                                                 const void* userData) {
    registration(kReceiveManyReg, jsonExtension, cb, userData, [](auto f, const Reply& r, auto ud) {
        f(r.number, r.jsonText(), r.ext.c_str(), ud);
    });
}

NIM_EXPORT void nim_chatroom_reg_receive_notification_cb(const char* jsonExtension,
                                                         nim_chatroom_content_cb_func cb,
                                                         const void* userData) {
    registration(
        kNotificationReg, jsonExtension, cb, userData,
        [](auto f, const Reply& r, auto ud) { f(r.number, r.jsonText(), r.ext.c_str(), ud); });
}

NIM_EXPORT void nim_chatroom_reg_link_condition_cb(const char* jsonExtension,
                                                   nim_chatroom_link_condition_cb_func cb,
                                                   const void* userData) {
    registration(kLinkReg, jsonExtension, cb, userData, [](auto f, const Reply& r, auto ud) {
        f(r.number, static_cast<int>(r.number2), r.ext.c_str(), ud);
    });
}

// Entering and leaving.

// The enter data comes from the IM connection's enter request; its "account"
// is the user the room lets in. Without enter data there is nothing to enter with.
NIM_EXPORT bool nim_chatroom_enter(std::int64_t roomId, const char* enterData,
                                   const char* enterInfo, const char* jsonExtension) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_chatroom_enter",
              Args().num(roomId).text(enterData).text(enterInfo).text(jsonExtension));
    // The room may speak before the call returns.
    rt.raiseDuring("nim_chatroom_enter");
    const bool accepted = enterData && *enterData;
    if (!rt.result("nim_chatroom_enter", accepted).asBool()) {
        return false;
    }
    const std::string account = textOf(RoomState::parse(enterData), "account", "standin_user");
    return enter("nim_chatroom_enter", roomId, account, enterInfo);
}

// Anonymous users need the application key; each gets an account of its own.
NIM_EXPORT bool nim_chatroom_enter_with_anoymity(std::int64_t roomId, const char* anonymity,
                                                 const char* enterInfo, const char* jsonExtension) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_chatroom_enter_with_anoymity",
              Args().num(roomId).text(anonymity).text(enterInfo).text(jsonExtension));
    const std::string appKey = textOf(RoomState::parse(anonymity), "app_key");
    if (!rt.result("nim_chatroom_enter_with_anoymity", !appKey.empty()).asBool()) {
        return false;
    }
    const std::string account = "anonymous_" + std::to_string(RoomState::now());
    return enter("nim_chatroom_enter_with_anoymity", roomId, account, enterInfo);
}

NIM_EXPORT void nim_chatroom_exit(std::int64_t roomId, const char* jsonExtension) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_chatroom_exit", Args().num(roomId).text(jsonExtension));
    leave(roomId);
    Reply r;
    r.number2 = kExitByRequest;
    rt.answer("nim_chatroom_exit", {r}, [roomId](Reply reply) {
        reply.number = roomId;
        StandInRuntime::ins().call(kExitReg, reply);
    });
}

// Sending: the runtime stamps the message with the room, the sender and the
// time, keeps it when the history is to be saved, and acknowledges it with the
// whole message.
NIM_EXPORT void nim_chatroom_send_msg(std::int64_t roomId, const char* msg,
                                      const char* jsonExtension) {
    auto& rt = StandInRuntime::ins();
    rt.record("nim_chatroom_send_msg", Args().num(roomId).text(msg).text(jsonExtension));
    bool parsed = false;
    Json::Value message = RoomState::parse(msg, &parsed);
    int code = 200;
    if (!parsed || !message.isObject()) {
        code = kBadParameter;
        message = Json::Value(Json::objectValue);
    }
    message = RoomState::stamp(message, roomId);
    RoomState::ins().with(roomId, [&](RoomState::Room& room) {
        auto me = room.members.find(room.self);
        if (code == 200 && me == room.members.end()) {
            code = kNotInRoom;
        }
        if (me != room.members.end()) {
            message["from_id"] = room.self;
            message["from_nick"] = me->second["nick"];
            message["from_avator"] = me->second["avatar"];
            message["from_ext"] = me->second["ext"];
        }
        message["from_client_type"] = 1;
        if (code == 200 && numberOf(message, "history_save", 1) != 0) {
            room.messages.push_back(message);
        }
    });
    rt.answer("nim_chatroom_send_msg", {textReply(roomId, message, code)}, [roomId](Reply reply) {
        reply.number = roomId;
        StandInRuntime::ins().call(kAckReg, reply);
    });
    if (code == 200 && numberOf(message, "msg_type") == kTextMessage) {
        RoomLife::ins().userSaid(roomId, textOf(message, "msg_attach"));
    }
}
