#pragma once

#include <json/json.h>

#include <cstdint>
#include <mutex>
#include <vector>

// The stand-in runtime's local log of system messages received, each a message
// object as the runtime hands it out ("msg_id", "msg_time", "msg_type",
// "log_status", ...). A message whose status is 0 is unread; deleting marks it
// deleted and hides it.
class SysMsgLog {
public:
    static constexpr int kUnread = 0;
    static constexpr int kRead = 3;
    static constexpr int kDeleted = 4;

    static SysMsgLog& ins();

    // Stores `message`, giving it a fresh id and, when it has none, a time tag;
    // returns the stored copy.
    Json::Value add(Json::Value message);
    // Up to `limit` messages older than `beforeTime` (all when it is 0 or less),
    // newest first.
    Json::Value query(int limit, std::int64_t beforeTime) const;
    int unreadCount() const;
    // False when no such message is kept.
    bool setStatus(std::int64_t id, int status);
    void setStatusAll(int status);
    void setStatusOfType(int type, int status);
    bool remove(std::int64_t id);
    void removeAll();
    void removeOfType(int type);

private:
    SysMsgLog();
    void clear();
    bool visible(const Json::Value& message) const;

    mutable std::mutex mutex_;
    std::vector<Json::Value> messages_;  // oldest first
    std::int64_t nextId_ = 1;
    std::int64_t lastTime_ = 0;
};
