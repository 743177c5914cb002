// Queries and changes of a room in the stand-in chat-room runtime. Each answers
// once on the callback thread, from the room's state at the time of the call
// (or as a test scripted). The member query types are the stand-in's: 0 lists
// the room's fixed members (guest_flag 0), 1 its guests, newest first.
#include <algorithm>
#include <set>

#include "ChatRoomCallbacks.h"
#include "JsonKit.h"
#include "NimExport.h"
#include "RoomState.h"
#include "StandInRuntime.h"

namespace {

using standin::numberOf;
using standin::safe;
using standin::textOf;

// The answer code when a member, a queue entry or the queue head is absent.
constexpr int kNotFound = 404;
// The answer code for unparsable input, a member list that is not an array, an unknown attribute
// or an empty queue key.
constexpr int kBadParameter = 414;
// Member attributes the stand-in knows: roles by member type, and two flags.
constexpr int kAttributeManager = 1;
// Setting the fixed-member attribute makes type 1 with guest_flag 0; clearing it makes a guest,
// with type 0 and guest_flag 1. The negative values select the two flags.
constexpr int kAttributeFixedMember = 2;
constexpr int kAttributeBlacklist = -1;
constexpr int kAttributeMuted = -2;

using Room = RoomState::Room;

// The first `limit` entries of a list (all of them when limit is 0 or less).
Json::Value firstOf(const std::vector<Json::Value>& list, int limit) {
    // Stops once out holds limit entries: a limit of 2 over 5 entries gives the first two, and a
    // limit of 0 or -1 gives all five.
    Json::Value out(Json::arrayValue);
    for (const auto& entry : list) {
        if (limit > 0 && out.size() >= static_cast<Json::ArrayIndex>(limit)) {
            break;
        }
        out.append(entry);
    }
    return out;
}

// Answers with (room id, code, text) through a result callback. A scripted
// reply that names a room ("number") answers for that room instead.
void answerText(const char* fn, nim_chatroom_result_cb_func cb, const void* userData,
                std::int64_t roomId, int code, const std::string& json) {
    // With no callback there is nobody to answer; the call has already been recorded by the
    // caller.
    if (!cb) {
        return;
    }
    StandInRuntime::ins().answer(
        fn, {Reply::of(code, json)}, [cb, userData, roomId](const Reply& r) {
            // A reply number of 0 names no room, so the caller's roomId is used; any non-zero
            // number replaces it.
            cb(r.number ? r.number : roomId, r.code, r.jsonText(), r.ext.c_str(), userData);
        });
}

void answerCode(const char* fn, nim_chatroom_code_cb_func cb, const void* userData,
                std::int64_t roomId, int code) {
    if (!cb) {
        return;
    }
    // A code callback carries no text, so only the reply's code and ext reach it, always for the
    // caller's roomId.
    StandInRuntime::ins().answer(fn, {Reply::of(code, "")}, [cb, userData, roomId](const Reply& r) {
        cb(roomId, r.code, r.ext.c_str(), userData);
    });
}

// Stamps a 200 reply with roomId and hands a copy to post, which later calls whatever is
// registered under the receive-notification name with it.
void notify(std::int64_t roomId, const Json::Value& notification) {
    Reply r = Reply::of(200, RoomState::compact(notification));
    r.number = roomId;
    StandInRuntime::ins().post(
        [r] { StandInRuntime::ins().call("nim_chatroom_reg_receive_notification_cb", r); });
}

// The {"key","value"} object used for queue entries in the poll, list and header answers.
Json::Value element(const std::string& key, const std::string& value) {
    Json::Value e;
    e["key"] = key;
    e["value"] = value;
    return e;
}

}  // namespace

// Members.

NIM_EXPORT void nim_chatroom_get_members_online_async(std::int64_t roomId, const char* query,
                                                      const char* jsonExtension,
                                                      nim_chatroom_result_cb_func cb,
                                                      const void* userData) {
    const char* fn = "nim_chatroom_get_members_online_async";
    StandInRuntime::ins().record(
        fn, Args().num(roomId).text(query).text(jsonExtension).fn(cb).ptr(userData));
    const Json::Value q = RoomState::parse(query);
    // Type 1 asks for guests (guest_flag 1); any other type, including a missing one, asks for
    // fixed members (guest_flag 0).
    const int guests = numberOf(q, "type") == 1 ? 1 : 0;
    // Offset is a time bound: only members who entered strictly before it pass, so offset 1000
    // keeps enter_timetag 999 but not 1000. A value of 0 or less sets no bound.
    const std::int64_t before = numberOf(q, "offset");
    const std::int64_t limit = numberOf(q, "limit");
    const Json::Value list = RoomState::ins().with(roomId, [&](Room& room) {
        std::vector<Json::Value> found;
        for (const auto& [account, m] : room.members) {
            if (m["guest_flag"].asInt() == guests &&
                (before <= 0 || m["enter_timetag"].asInt64() < before)) {
                found.push_back(m);
            }
        }
        // Newest entrant first; equal enter_timetag values keep the order they had in
        // room.members.
        std::stable_sort(found.begin(), found.end(),
                         [](const Json::Value& a, const Json::Value& b) {
                             return a["enter_timetag"].asInt64() > b["enter_timetag"].asInt64();
                         });
        // The limit applies after sorting, so a limit of 2 returns the two most recent entrants.
        return firstOf(found, limit);
    });
    answerText(fn, cb, userData, roomId, 200, RoomState::compact(list));
}

NIM_EXPORT void nim_chatroom_get_members_by_ids_online_async(std::int64_t roomId, const char* ids,
                                                             const char* jsonExtension,
                                                             nim_chatroom_result_cb_func cb,
                                                             const void* userData) {
    const char* fn = "nim_chatroom_get_members_by_ids_online_async";
    StandInRuntime::ins().record(
        fn, Args().num(roomId).text(ids).text(jsonExtension).fn(cb).ptr(userData));
    // The ids must be a JSON array of account texts; anything else answers 414 with an empty text.
    const Json::Value wanted = RoomState::parse(ids);
    if (!wanted.isArray()) {
        answerText(fn, cb, userData, roomId, kBadParameter, "");
        return;
    }
    const Json::Value list = RoomState::ins().with(roomId, [&](Room& room) {
        Json::Value out(Json::arrayValue);
        for (const auto& id : wanted) {
            // A non-string id looks up an empty account. Ids not in the room are skipped, so the
            // answer can be shorter than the request; it keeps request order and repeats
            // duplicated ids.
            auto it = room.members.find(id.isString() ? id.asString() : std::string());
            if (it != room.members.end()) {
                out.append(it->second);
            }
        }
        return out;
    });
    answerText(fn, cb, userData, roomId, 200, RoomState::compact(list));
}

NIM_EXPORT void nim_chatroom_set_member_attribute_async(std::int64_t roomId, const char* parameter,
                                                        const char* jsonExtension,
                                                        nim_chatroom_result_cb_func cb,
                                                        const void* userData) {
    const char* fn = "nim_chatroom_set_member_attribute_async";
    StandInRuntime::ins().record(
        fn, Args().num(roomId).text(parameter).text(jsonExtension).fn(cb).ptr(userData));
    const Json::Value p = RoomState::parse(parameter);
    const std::string account = textOf(p, "account_id");
    const int attribute = static_cast<int>(numberOf(p, "attribute"));
    // Only a JSON true counts as true; a missing or non-boolean opt reads as false and so clears
    // the attribute.
    const bool opt = p.isObject() && p["opt"].isBool() && p["opt"].asBool();
    int code = 200;
    // The lambda writes code, and with() returns the lambda's value, so code is settled before
    // answerText reads it.
    const Json::Value result = RoomState::ins().with(roomId, [&](Room& room) {
        auto it = room.members.find(account);
        // An unknown account answers 404 and nothing changes.
        if (it == room.members.end()) {
            code = kNotFound;
            return Json::Value();
        }
        Json::Value& m = it->second;
        switch (attribute) {
            case kAttributeManager:
                // Clearing the manager role sets type 0 whatever the type was before, so it also
                // drops a fixed membership's type 1.
                m["type"] = opt ? 2 : 0;
                break;
            case kAttributeFixedMember:
                // This moves the member between the lists that the online-members query returns
                // for type 0 and type 1.
                m["type"] = opt ? 1 : 0;
                m["guest_flag"] = opt ? 0 : 1;
                break;
            case kAttributeBlacklist:
                m["is_blacklist"] = opt ? 1 : 0;
                break;
            case kAttributeMuted:
                m["is_muted"] = opt ? 1 : 0;
                break;
            // An unknown attribute answers 414, leaves the member untouched and does not stamp
            // update_timetag.
            default:
                code = kBadParameter;
                return Json::Value();
        }
        // Stamped only when a change was accepted; the answer carries the whole updated member.
        m["update_timetag"] = Json::Int64(RoomState::now());
        return m;
    });
    // Only a 200 answer carries the member; the error answers carry an empty text.
    answerText(fn, cb, userData, roomId, code, code == 200 ? RoomState::compact(result) : "");
}

NIM_EXPORT void nim_chatroom_kick_member_async(std::int64_t roomId, const char* accountId,
                                               const char* notifyExt, const char* jsonExtension,
                                               nim_chatroom_code_cb_func cb, const void* userData) {
    const char* fn = "nim_chatroom_kick_member_async";
    StandInRuntime::ins().record(fn, Args()
                                         .num(roomId)
                                         .text(accountId)
                                         .text(notifyExt)
                                         .text(jsonExtension)
                                         .fn(cb)
                                         .ptr(userData));
    const std::string account = safe(accountId);
    std::string nick;
    const bool kicked = RoomState::ins().with(roomId, [&](Room& room) {
        auto it = room.members.find(account);
        // The caller's own account cannot be kicked: an unknown account and room.self both answer
        // 404.
        if (it == room.members.end() || account == room.self) {
            return false;
        }
        // The nick is read before the erase, because the kick notification needs it.
        nick = it->second["nick"].asString();
        room.members.erase(it);
        // Keeps info's online_count equal to the number of members left.
        room.info["online_count"] = static_cast<int>(room.members.size());
        return true;
    });
    answerCode(fn, cb, userData, roomId, kicked ? 200 : kNotFound);
    // The kick notification goes out only after a successful kick, carrying notifyExt.
    if (kicked) {
        notify(roomId,
               RoomState::notification(RoomState::kMemberKicked, account, nick, safe(notifyExt)));
    }
}

NIM_EXPORT void nim_chatroom_temp_mute_member_async(std::int64_t roomId, const char* accountId,
                                                    std::int64_t duration, int needNotify,
                                                    const char* notifyExt,
                                                    const char* jsonExtension,
                                                    nim_chatroom_result_cb_func cb,
                                                    const void* userData) {
    const char* fn = "nim_chatroom_temp_mute_member_async";
    StandInRuntime::ins().record(fn, Args()
                                         .num(roomId)
                                         .text(accountId)
                                         .num(duration)
                                         .num(needNotify)
                                         .text(notifyExt)
                                         .text(jsonExtension)
                                         .fn(cb)
                                         .ptr(userData));
    const std::string account = safe(accountId);
    std::string nick;
    const Json::Value result = RoomState::ins().with(roomId, [&](Room& room) {
        auto it = room.members.find(account);
        if (it == room.members.end()) {
            return Json::Value();
        }
        Json::Value& m = it->second;
        // A duration of 0 or less lifts the mute: 60 gives temp_mute 1 with 60 remaining, while -5
        // gives 0 and 0.
        m["temp_mute"] = duration > 0 ? 1 : 0;
        m["temp_mute_rest_duration"] = Json::Int64(duration > 0 ? duration : 0);
        m["update_timetag"] = Json::Int64(RoomState::now());
        nick = m["nick"].asString();
        return m;
    });
    // A found member always comes back as an object, so null means the account was not in the
    // room.
    const bool found = !result.isNull();
    answerText(fn, cb, userData, roomId, found ? 200 : kNotFound,
               found ? RoomState::compact(result) : "");
    // A notification goes out only when the member was found and needNotify is non-zero;
    // muteDuration carries the duration as given, even when it is negative.
    if (found && needNotify) {
        Json::Value n =
            RoomState::notification(RoomState::kMemberTempMuted, account, nick, safe(notifyExt));
        n["data"]["muteDuration"] = Json::Int64(duration);
        notify(roomId, n);
    }
}

NIM_EXPORT void nim_chatroom_update_my_role_async(std::int64_t roomId, const char* member,
                                                  int needNotify, const char* notifyExt,
                                                  const char* jsonExtension,
                                                  nim_chatroom_code_cb_func cb,
                                                  const void* userData) {
    const char* fn = "nim_chatroom_update_my_role_async";
    StandInRuntime::ins().record(fn, Args()
                                         .num(roomId)
                                         .text(member)
                                         .num(needNotify)
                                         .text(notifyExt)
                                         .text(jsonExtension)
                                         .fn(cb)
                                         .ptr(userData));
    const Json::Value role = RoomState::parse(member);
    // Acts on room.self; when that account is not among the members, the answer is 403.
    const bool in = RoomState::ins().with(roomId, [&](Room& room) {
        auto it = room.members.find(room.self);
        if (it == room.members.end()) {
            return false;
        }
        // Only string values of these three keys are copied. A member text that is not an object
        // changes nothing, yet still stamps the time and answers 200.
        for (const char* key : {"nick", "avatar", "ext"}) {
            if (role.isObject() && role[key].isString()) {
                it->second[key] = role[key];
            }
        }
        it->second["update_timetag"] = Json::Int64(RoomState::now());
        return true;
    });
    answerCode(fn, cb, userData, roomId, in ? 200 : 403);
}

// The room.

NIM_EXPORT void nim_chatroom_get_info_async(std::int64_t roomId, const char* jsonExtension,
                                            nim_chatroom_result_cb_func cb, const void* userData) {
    const char* fn = "nim_chatroom_get_info_async";
    StandInRuntime::ins().record(fn, Args().num(roomId).text(jsonExtension).fn(cb).ptr(userData));
    // Answers with a copy of room.info as it is at the time of the call.
    const Json::Value info = RoomState::ins().with(roomId, [](Room& room) { return room.info; });
    answerText(fn, cb, userData, roomId, 200, RoomState::compact(info));
}

NIM_EXPORT void nim_chatroom_update_room_info_async(std::int64_t roomId, const char* info,
                                                    int needNotify, const char* notifyExt,
                                                    const char* jsonExtension,
                                                    nim_chatroom_code_cb_func cb,
                                                    const void* userData) {
    const char* fn = "nim_chatroom_update_room_info_async";
    StandInRuntime::ins().record(fn, Args()
                                         .num(roomId)
                                         .text(info)
                                         .num(needNotify)
                                         .text(notifyExt)
                                         .text(jsonExtension)
                                         .fn(cb)
                                         .ptr(userData));
    // A text that is not a JSON object answers 414 and leaves the room unchanged.
    const Json::Value update = RoomState::parse(info);
    const bool ok = update.isObject();
    if (ok) {
        RoomState::ins().with(roomId, [&](Room& room) {
            // Only these four keys, and only string values, are copied; other keys in the update
            // are ignored.
            for (const char* key : {"name", "announcement", "broadcast_url", "ext"}) {
                if (update[key].isString()) {
                    room.info[key] = update[key];
                }
            }
        });
    }
    answerCode(fn, cb, userData, roomId, ok ? 200 : kBadParameter);
}

NIM_EXPORT void nim_chatroom_get_msg_history_online_async(std::int64_t roomId, const char* query,
                                                          const char* jsonExtension,
                                                          nim_chatroom_result_cb_func cb,
                                                          const void* userData) {
    const char* fn = "nim_chatroom_get_msg_history_online_async";
    StandInRuntime::ins().record(
        fn, Args().num(roomId).text(query).text(jsonExtension).fn(cb).ptr(userData));
    const Json::Value q = RoomState::parse(query);
    // Start is a time bound, and a value of 0 or less sets none.
    const std::int64_t start = numberOf(q, "start");
    const std::int64_t limit = numberOf(q, "limit");
    // With reverse true, start is an inclusive lower bound and the answer runs in stored order;
    // otherwise start is an inclusive upper bound and the order is reversed. For times 10, 20 and
    // 30 with start 20, the default answer is 20, 10 and the reversed one is 20, 30.
    const bool oldestFirst = q.isObject() && q["reverse"].isBool() && q["reverse"].asBool();
    std::set<int> types;
    if (q.isObject() && q["msgtypes"].isArray()) {
        for (const auto& t : q["msgtypes"]) {
            // A non-integer type becomes -1, which still makes the filter non-empty, so a list of
            // only such entries keeps just messages whose msg_type is -1.
            types.insert(t.isInt() ? t.asInt() : -1);
        }
    }
    const Json::Value list = RoomState::ins().with(roomId, [&](Room& room) {
        std::vector<Json::Value> found;
        for (const auto& m : room.messages) {
            const std::int64_t time = m["time"].asInt64();
            const bool inRange = start <= 0 || (oldestFirst ? time >= start : time <= start);
            if (inRange && (types.empty() || types.count(m["msg_type"].asInt()))) {
                found.push_back(m);
            }
        }
        // Without reverse, the last stored messages come first, and the limit then takes from that
        // end.
        if (!oldestFirst) {
            std::reverse(found.begin(), found.end());
        }
        return firstOf(found, limit);
    });
    answerText(fn, cb, userData, roomId, 200, RoomState::compact(list));
}

// The queue: entries in the order offered; offering a key again replaces its value.

NIM_EXPORT void nim_chatroom_queue_offer_async(std::int64_t roomId, const char* key,
                                               const char* value, const char* jsonExtension,
                                               nim_chatroom_code_cb_func cb, const void* userData) {
    const char* fn = "nim_chatroom_queue_offer_async";
    StandInRuntime::ins().record(
        fn, Args().num(roomId).text(key).text(value).text(jsonExtension).fn(cb).ptr(userData));
    // An empty or null key answers 414 and leaves the queue unchanged.
    const std::string k = safe(key);
    if (!k.empty()) {
        RoomState::ins().with(roomId, [&](Room& room) {
            auto it = std::find_if(room.queue.begin(), room.queue.end(),
                                   [&](const auto& e) { return e.first == k; });
            // A repeated key keeps its position and takes the new value; a new key goes to the
            // back.
            if (it != room.queue.end()) {
                it->second = safe(value);
            } else {
                room.queue.emplace_back(k, safe(value));
            }
        });
    }
    answerCode(fn, cb, userData, roomId, k.empty() ? kBadParameter : 200);
}

// An empty key takes the head of the queue.
NIM_EXPORT void nim_chatroom_queue_poll_async(std::int64_t roomId, const char* key,
                                              const char* jsonExtension,
                                              nim_chatroom_result_cb_func cb,
                                              const void* userData) {
    const char* fn = "nim_chatroom_queue_poll_async";
    StandInRuntime::ins().record(
        fn, Args().num(roomId).text(key).text(jsonExtension).fn(cb).ptr(userData));
    // An empty key matches the first entry, so it polls the head; otherwise the first entry with
    // that key is taken.
    const std::string k = safe(key);
    const Json::Value polled = RoomState::ins().with(roomId, [&](Room& room) {
        auto it = std::find_if(room.queue.begin(), room.queue.end(),
                               [&](const auto& e) { return k.empty() || e.first == k; });
        if (it == room.queue.end()) {
            return Json::Value();
        }
        Json::Value e = element(it->first, it->second);
        // Polling removes the entry, unlike the header query, which only reads it.
        room.queue.erase(it);
        return e;
    });
    // An empty queue or a key not in it answers 404 with an empty text.
    const bool found = !polled.isNull();
    answerText(fn, cb, userData, roomId, found ? 200 : kNotFound,
               found ? RoomState::compact(polled) : "");
}

NIM_EXPORT void nim_chatroom_queue_list_async(std::int64_t roomId, const char* jsonExtension,
                                              nim_chatroom_result_cb_func cb,
                                              const void* userData) {
    const char* fn = "nim_chatroom_queue_list_async";
    StandInRuntime::ins().record(fn, Args().num(roomId).text(jsonExtension).fn(cb).ptr(userData));
    // Lists every entry in queue order, as {"key","value"} objects.
    const Json::Value list = RoomState::ins().with(roomId, [](Room& room) {
        Json::Value out(Json::arrayValue);
        for (const auto& [k, v] : room.queue) {
            out.append(element(k, v));
        }
        return out;
    });
    answerText(fn, cb, userData, roomId, 200, RoomState::compact(list));
}

NIM_EXPORT void nim_chatroom_queue_header_async(std::int64_t roomId, const char* jsonExtension,
                                                nim_chatroom_result_cb_func cb,
                                                const void* userData) {
    const char* fn = "nim_chatroom_queue_header_async";
    StandInRuntime::ins().record(fn, Args().num(roomId).text(jsonExtension).fn(cb).ptr(userData));
    // Reads the head without removing it; an empty queue answers 404.
    const Json::Value head = RoomState::ins().with(roomId, [](Room& room) {
        return room.queue.empty() ? Json::Value()
                                  : element(room.queue.front().first, room.queue.front().second);
    });
    const bool found = !head.isNull();
    answerText(fn, cb, userData, roomId, found ? 200 : kNotFound,
               found ? RoomState::compact(head) : "");
}

NIM_EXPORT void nim_chatroom_queue_drop_async(std::int64_t roomId, const char* jsonExtension,
                                              nim_chatroom_code_cb_func cb, const void* userData) {
    const char* fn = "nim_chatroom_queue_drop_async";
    StandInRuntime::ins().record(fn, Args().num(roomId).text(jsonExtension).fn(cb).ptr(userData));
    // Always answers 200, even when the queue was already empty.
    RoomState::ins().with(roomId, [](Room& room) { room.queue.clear(); });
    answerCode(fn, cb, userData, roomId, 200);
}

// Updates the entries that are in the queue and answers with the keys that are not.
NIM_EXPORT void nim_chatroom_batch_upate_async(std::int64_t roomId, const char* elements,
                                               int needNotify, const char* notifyExt,
                                               const char* jsonExtension,
                                               nim_chatroom_result_cb_func cb,
                                               const void* userData) {
    const char* fn = "nim_chatroom_batch_upate_async";
    StandInRuntime::ins().record(fn, Args()
                                         .num(roomId)
                                         .text(elements)
                                         .num(needNotify)
                                         .text(notifyExt)
                                         .text(jsonExtension)
                                         .fn(cb)
                                         .ptr(userData));
    const Json::Value list = RoomState::parse(elements);
    const Json::Value missing = RoomState::ins().with(roomId, [&](Room& room) {
        Json::Value out(Json::arrayValue);
        // A list that is not an array changes nothing and answers 200 with an empty array.
        if (!list.isArray()) {
            return out;
        }
        for (const auto& e : list) {
            const std::string k = textOf(e, "key");
            auto it = std::find_if(room.queue.begin(), room.queue.end(),
                                   [&](const auto& entry) { return entry.first == k; });
            // This never adds entries: with a queue of a and b, elements [{"key":"a"},{"key":"c"}]
            // update a in place and answer ["c"].
            if (it == room.queue.end()) {
                out.append(k);
            } else {
                it->second = textOf(e, "value");
            }
        }
        return out;
    });
    answerText(fn, cb, userData, roomId, 200, RoomState::compact(missing));
}

// Robots: each one's JSON as a text of its own inside the list.

namespace {

// The runtime keeps the texts its blocking queries return, one per thread,
// until that thread asks again.
const char* keptText(const Json::Value& value) {
    // One string per thread, so the returned pointer stays valid until the same thread calls
    // keptText again.
    thread_local std::string kept;
    // A null value gives a null pointer; a string value is handed back as it is, and anything else
    // is compacted to JSON text first.
    if (value.isNull()) {
        return nullptr;
    }
    kept = value.isString() ? value.asString() : RoomState::compact(value);
    return kept.c_str();
}

// Each robot whose update_timetag is strictly greater than since becomes one JSON text in the
// array, so a robot stamped exactly at since is left out.
Json::Value robotTexts(std::int64_t roomId, std::int64_t since) {
    return RoomState::ins().with(roomId, [since](Room& room) {
        Json::Value out(Json::arrayValue);
        for (const auto& robot : room.robots) {
            if (robot["update_timetag"].asInt64() > since) {
                out.append(RoomState::compact(robot));
            }
        }
        return out;
    });
}

}  // namespace

NIM_EXPORT void nim_chatroom_get_robots_async(std::int64_t roomId, std::int64_t timetag,
                                              const char* jsonExtension,
                                              nim_chatroom_robots_cb_func cb,
                                              const void* userData) {
    const char* fn = "nim_chatroom_get_robots_async";
    auto& rt = StandInRuntime::ins();
    rt.record(fn, Args().num(roomId).num(timetag).text(jsonExtension).fn(cb).ptr(userData));
    // The call is recorded even without a callback; the robots callback has no room id, so the
    // reply's number is never read.
    if (!cb) {
        return;
    }
    rt.answer(
        fn, {Reply::of(200, RoomState::compact(robotTexts(roomId, timetag)))},
        [cb, userData](const Reply& r) { cb(r.code, r.jsonText(), r.ext.c_str(), userData); });
}

NIM_EXPORT const char* nim_chatroom_query_all_robots_block(std::int64_t roomId,
                                                           const char* jsonExtension) {
    const char* fn = "nim_chatroom_query_all_robots_block";
    auto& rt = StandInRuntime::ins();
    rt.record(fn, Args().num(roomId).text(jsonExtension));
    // The default answer is the compacted list of every robot with a positive update_timetag;
    // being a string, it comes back unchanged through keptText.
    return keptText(rt.result(fn, RoomState::compact(robotTexts(roomId, 0))));
}

NIM_EXPORT const char* nim_chatroom_query_robot_by_accid_block(std::int64_t roomId,
                                                               const char* accid,
                                                               const char* jsonExtension) {
    const char* fn = "nim_chatroom_query_robot_by_accid_block";
    auto& rt = StandInRuntime::ins();
    rt.record(fn, Args().num(roomId).text(accid).text(jsonExtension));
    const std::string wanted = safe(accid);
    // Returns the first robot whose accid matches, or null when none does.
    const Json::Value robot = RoomState::ins().with(roomId, [&](Room& room) {
        for (const auto& r : room.robots) {
            if (r["accid"].asString() == wanted) {
                return r;
            }
        }
        return Json::Value();
    });
    // A missing robot defaults to an empty string rather than null, so the caller gets "" instead
    // of a null pointer.
    return keptText(
        rt.result(fn, robot.isNull() ? Json::Value("") : Json::Value(RoomState::compact(robot))));
}
