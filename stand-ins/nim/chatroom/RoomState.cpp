/*
 * Keeps every room's data in one map behind one mutex. roomLocked creates a room on first use, and
 * with() is the only way for callers to reach a room while holding the lock. The static helpers
 * build member, notification and message records in the runtime's JSON form. Their timestamps come
 * from now(), which is shared process-wide and strictly increasing. Release and reset hooks
 * registered in the constructor tie the state's lifetime and clearing to the runtime.
 */
#include "RoomState.h"

#include <atomic>
#include <chrono>

#include "JsonKit.h"
#include "RoomCatalog.h"
#include "StandInRuntime.h"

RoomState& RoomState::ins() {
    // Tasks on the runtime's callback thread use the rooms: they go when the
    // runtime does, after that thread has stopped.
    static RoomState* state = new RoomState;
    return *state;
}

RoomState::RoomState() {
    StandInRuntime::ins().addReleaseHook([this] { delete this; });
    // Reset empties every room and turns batch reporting off, so the next lookup rebuilds a room
    // from its defaults and the catalogue.
    StandInRuntime::ins().addResetHook([this] { clear(); });
}

void RoomState::setBatchReport(bool batch) {
    std::lock_guard<std::mutex> lock(mutex_);
    batchReport_ = batch;
}

bool RoomState::batchReport() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return batchReport_;
}

void RoomState::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    rooms_.clear();
    batchReport_ = false;
}

// Must be called with mutex_ held. An existing room is returned as it is, with nothing refreshed.
RoomState::Room& RoomState::roomLocked(std::int64_t roomId) {
    auto it = rooms_.find(roomId);
    if (it != rooms_.end()) {
        return it->second;
    }
    // Default values come first. A catalogue room then overrides the name, announcement, members
    // and online count; for example, 1002 gets its three members and online_count 3, while room 42
    // stays "Room 42" with 0 members.
    Room& room = rooms_[roomId];
    Json::Value& info = room.info;
    info["id"] = Json::Int64(roomId);
    info["name"] = "Room " + std::to_string(roomId);
    info["announcement"] = "";
    info["broadcast_url"] = "";
    info["creator_id"] = "standin_creator";
    info["valid_flag"] = 1;
    info["ext"] = "";
    info["online_count"] = 0;
    info["mute_all"] = 0;
    info["queuelevel"] = 0;
    // Every room has one robot to ask about.
    Json::Value robot;
    robot["accid"] = "standin_robot";
    robot["name"] = "Helper";
    robot["icon"] = "";
    robot["intro"] = "Answers questions about the room";
    robot["rid"] = "robot_1";
    robot["create_timetag"] = Json::UInt64(1500000000000);
    robot["update_timetag"] = Json::UInt64(1500000000000);
    room.robots.push_back(robot);
    if (const RoomCatalog::Entry* entry = RoomCatalog::find(roomId)) {
        info["name"] = entry->name;
        info["announcement"] = entry->announcement;
        // The room's own members: listed as regular members, not guests.
        for (const RoomCatalog::Member& m : entry->members) {
            Json::Value member =
                RoomState::member(roomId, m.account, m.nick, RoomCatalog::avatarOf(m.account), "");
            member["guest_flag"] = 0;
            room.members[m.account] = member;
        }
        // Only the catalogue members are counted; the user is not in the room yet, since self
        // starts empty.
        info["online_count"] = static_cast<int>(room.members.size());
    }
    return room;
}

Json::Value RoomState::member(std::int64_t roomId, const std::string& account,
                              const std::string& nick, const std::string& avatar,
                              const std::string& ext) {
    // A single now() value serves both timestamps, so enter_timetag and update_timetag are equal.
    const std::int64_t time = now();
    Json::Value m;
    m["room_id"] = Json::Int64(roomId);
    m["account_id"] = account;
    m["type"] = 0;
    m["level"] = 0;
    m["nick"] = nick;
    m["avatar"] = avatar;
    m["ext"] = ext;
    m["online_state"] = 1;
    m["guest_flag"] = 1;
    m["enter_timetag"] = Json::Int64(time);
    m["is_blacklist"] = 0;
    m["is_muted"] = 0;
    m["valid"] = 1;
    m["update_timetag"] = Json::Int64(time);
    m["temp_mute"] = 0;
    m["temp_mute_rest_duration"] = 0;
    return m;
}

Json::Value RoomState::notification(int id, const std::string& account, const std::string& nick,
                                    const std::string& ext) {
    Json::Value n;
    n["id"] = id;
    Json::Value& data = n["data"];
    data["ext"] = ext;
    data["operator"] = account;
    data["opeNick"] = nick;
    // target and tarNick are one-element arrays holding the same account and nick as the operator.
    data["target"].append(account);
    data["tarNick"].append(nick);
    return n;
}

Json::Value RoomState::stamp(Json::Value message, std::int64_t roomId) {
    static std::atomic<long> sequence{0};
    // An id given by the caller is kept. A missing, non-string or empty id gets the next
    // process-wide number, such as "standin-1", then "standin-2".
    if (!message["client_msg_id"].isString() || message["client_msg_id"].asString().empty()) {
        message["client_msg_id"] = "standin-" + std::to_string(++sequence);
    }
    message["room_id"] = Json::Int64(roomId);
    message["time"] = Json::Int64(now());
    return message;
}

// Milliseconds since the epoch, never the same twice, so that members and
// messages keep the order they came in when sorted by time.
std::int64_t RoomState::now() {
    using namespace std::chrono;
    static std::atomic<std::int64_t> last{0};
    const std::int64_t clock =
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // previous is refreshed by each failed compare_exchange_weak, and next is recomputed from it.
    // Example: with clock and previous both at 1000, next is 1001, so two calls in the same
    // millisecond still differ.
    std::int64_t previous = last.load();
    std::int64_t next = 0;
    do {
        next = clock > previous ? clock : previous + 1;
    } while (!last.compare_exchange_weak(previous, next));
    return next;
}

std::string RoomState::compact(const Json::Value& value) {
    return standin::compact(value);
}

Json::Value RoomState::parse(const char* text, bool* ok) {
    Json::Value value;
    const bool parsed = standin::read(text, value);
    // ok may be null when the caller only wants the value; the value stays null when parsing
    // fails.
    if (ok) {
        *ok = parsed;
    }
    return value;
}
