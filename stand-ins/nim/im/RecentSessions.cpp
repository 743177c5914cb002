/*
 * Keeps one JSON entry per conversation in a map keyed by (type, id), with every method working
 * under one mutex. onMessage creates an entry with default fields the first time a conversation is
 * seen, copies in the message's fields when that message is at least as new as the one shown, and
 * counts newly added received messages as unread. The setters share change, which applies an edit
 * and marks the entry kUpdate, while list sorts a copy of the entries for output. The instance
 * lives on the heap: the runtime's release hook deletes it and its reset hook empties the map.
 */
#include "RecentSessions.h"

#include <algorithm>

#include "JsonKit.h"
#include "StandInRuntime.h"

namespace {

using standin::numberOf;
using standin::textOf;

}  // namespace

RecentSessions& RecentSessions::ins() {
    // Heap-allocated so that its end comes from the release hook registered in the constructor
    // rather than from static destruction.
    static RecentSessions* sessions = new RecentSessions;
    return *sessions;
}

RecentSessions::RecentSessions() {
    StandInRuntime::ins().addReleaseHook([this] { delete this; });
    StandInRuntime::ins().addResetHook([this] { removeAll(); });
}

Json::Value RecentSessions::onMessage(const Json::Value& message, bool received, bool added) {
    const std::string id = textOf(message, "talk_id");
    const int type = static_cast<int>(numberOf(message, "to_type"));
    std::lock_guard<std::mutex> lock(mutex_);
    // fresh is decided before operator[] runs, because operator[] inserts a null value for a new
    // key, which the defaults below turn into an object.
    auto it = sessions_.find({type, id});
    const bool fresh = it == sessions_.end();
    Json::Value& session = sessions_[{type, id}];
    if (fresh) {
        session["id"] = id;
        session["type"] = type;
        session["unread_count"] = 0;
        session["top"] = false;
        session["extend_data"] = "";
        session["robot_session"] = false;
    }
    // A message older than the one shown leaves the entry's message as it is.
    const bool latest = fresh ||
                        textOf(message, "client_msg_id") == textOf(session, "msg_client_id") ||
                        numberOf(message, "time") >= numberOf(session, "msg_time");
    // For example, with msg_time 1000 shown, a different message at 900 leaves the msg_* keys as
    // they are, while the same message logged again with a new status matches by client id and is
    // copied even at an older time.
    if (latest) {
        session["msg_client_id"] = textOf(message, "client_msg_id");
        session["msg_from_account"] = textOf(message, "from_id");
        session["msg_time"] = numberOf(message, "time");
        session["msg_type"] = static_cast<int>(numberOf(message, "msg_type"));
        session["msg_body"] = textOf(message, "msg_body");
        session["msg_attach"] = textOf(message, "msg_attach");
        session["msg_status"] = static_cast<int>(numberOf(message, "log_status"));
        session["msg_sub_status"] = static_cast<int>(numberOf(message, "log_sub_status"));
    }
    // Tells the listener whether this call replaced the shown message.
    session["last_updated_msg"] = latest;
    // Only a newly added received message counts, so a later status change to a logged message
    // does not count it twice.
    if (received && added) {
        session["unread_count"] = session["unread_count"].asInt() + 1;
    }
    // kAdd only on the call that created the entry; every later call reports kUpdate.
    session["command"] = fresh ? kAdd : kUpdate;
    return session;
}

Json::Value RecentSessions::list() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Entries are copied out so that sorting does not touch the map, which stays ordered by (type,
    // id).
    std::vector<Json::Value> entries;
    for (const auto& entry : sessions_) {
        entries.push_back(entry.second);
    }
    // Topped entries come first, then the newest; for example a topped entry at time 5 precedes an
    // untopped one at 9, and ties keep map order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Json::Value& a, const Json::Value& b) {
                         if (a["top"].asBool() != b["top"].asBool()) {
                             return a["top"].asBool();
                         }
                         return a["msg_time"].asInt64() > b["msg_time"].asInt64();
                     });
    Json::Value out(Json::objectValue);
    out["count"] = static_cast<int>(entries.size());
    // The Locked variant is used because mutex_ is already held here and std::mutex is not
    // recursive.
    out["unread_counts"] = totalUnreadLocked();
    out["content"] = Json::Value(Json::arrayValue);
    for (const auto& entry : entries) {
        out["content"].append(entry);
    }
    return out;
}

int RecentSessions::totalUnread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return totalUnreadLocked();
}

// The caller must hold mutex_.
int RecentSessions::totalUnreadLocked() const {
    int total = 0;
    for (const auto& entry : sessions_) {
        total += entry.second["unread_count"].asInt();
    }
    return total;
}

bool RecentSessions::find(int type, const std::string& id, Json::Value& out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find({type, id});
    if (it == sessions_.end()) {
        return false;
    }
    out = it->second;
    return true;
}

bool RecentSessions::remove(int type, const std::string& id, Json::Value& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find({type, id});
    if (it == sessions_.end()) {
        return false;
    }
    // The copy is marked kRemove and taken before erase, so the caller can still report what was
    // removed.
    out = it->second;
    out["command"] = kRemove;
    sessions_.erase(it);
    return true;
}

void RecentSessions::removeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.clear();
}

// The edit runs under mutex_, so fn must not call back into this object; command becomes kUpdate
// whatever fn changed.
bool RecentSessions::change(int type, const std::string& id,
                            const std::function<void(Json::Value&)>& fn, Json::Value& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find({type, id});
    if (it == sessions_.end()) {
        return false;
    }
    fn(it->second);
    it->second["command"] = kUpdate;
    out = it->second;
    return true;
}

bool RecentSessions::setUnreadZero(int type, const std::string& id, Json::Value& out) {
    return change(
        type, id, [](Json::Value& s) { s["unread_count"] = 0; }, out);
}

// Only entries with a non-zero count are changed and returned, so an empty vector means nothing
// was unread.
std::vector<Json::Value> RecentSessions::resetAllUnread() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Json::Value> cleared;
    for (auto& entry : sessions_) {
        if (entry.second["unread_count"].asInt() != 0) {
            entry.second["unread_count"] = 0;
            entry.second["command"] = kUpdate;
            cleared.push_back(entry.second);
        }
    }
    return cleared;
}

bool RecentSessions::setExtendData(int type, const std::string& id, const std::string& data,
                                   Json::Value& out) {
    // data is captured by reference, which holds because change runs the lambda before it returns.
    return change(
        type, id, [&data](Json::Value& s) { s["extend_data"] = data; }, out);
}

bool RecentSessions::setTop(int type, const std::string& id, bool top, Json::Value& out) {
    return change(
        type, id, [top](Json::Value& s) { s["top"] = top; }, out);
}
