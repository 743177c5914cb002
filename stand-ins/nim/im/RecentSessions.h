#pragma once

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The stand-in runtime's recent-session list: one entry per conversation, in the
// runtime's JSON form ("id", "type", "unread_count", "command", the "msg_*" keys
// of its last message, "last_updated_msg", "top", "extend_data",
// "robot_session"). Every logged message updates its session; a received one
// raises the unread count. A test reset empties it.
class RecentSessions {
public:
    // "command" values: what last happened to the entry.
    enum Command { kAdd = 0, kRemove = 1, kRemoveAll = 2, kUpdate = 9 };

    static RecentSessions& ins();

    // Takes a message as the message log keeps it, newly `added` or changed;
    // returns its session. A received message raises the unread count once.
    Json::Value onMessage(const Json::Value& message, bool received, bool added);
    // {"count", "unread_counts", "content": sessions, top ones first, then the
    // latest message first}.
    Json::Value list() const;
    int totalUnread() const;
    // Each returns false when there is no such session; `out` gets the entry as
    // it is after the change (a removed one with command kRemove).
    bool find(int type, const std::string& id, Json::Value& out) const;
    bool remove(int type, const std::string& id, Json::Value& out);
    void removeAll();
    bool setUnreadZero(int type, const std::string& id, Json::Value& out);
    // The entries whose unread count was cleared.
    std::vector<Json::Value> resetAllUnread();
    bool setExtendData(int type, const std::string& id, const std::string& data, Json::Value& out);
    bool setTop(int type, const std::string& id, bool top, Json::Value& out);

private:
    RecentSessions();
    using Key = std::pair<int, std::string>;
    bool change(int type, const std::string& id, const std::function<void(Json::Value&)>& fn,
                Json::Value& out);
    int totalUnreadLocked() const;

    mutable std::mutex mutex_;
    std::map<Key, Json::Value> sessions_;
};
