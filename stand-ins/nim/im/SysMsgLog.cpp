/*
 * Stores system messages in insertion order in one vector guarded by a mutex, numbering them from
 * nextId_ and stamping any missing time. Deletion never erases: remove, removeAll and removeOfType
 * set log_status to kDeleted through the status setters, and visible hides those entries from
 * query and from further status changes. query filters, sorts newest first and stops at limit,
 * while unreadCount counts kUnread entries. The reset hook calls clear, which empties the vector
 * and restarts ids at 1.
 */
#include "SysMsgLog.h"

#include <algorithm>
#include <chrono>

#include "StandInRuntime.h"

namespace {

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

SysMsgLog& SysMsgLog::ins() {
    static SysMsgLog* log = new SysMsgLog;
    return *log;
}

SysMsgLog::SysMsgLog() {
    StandInRuntime::ins().addReleaseHook([this] { delete this; });
    StandInRuntime::ins().addResetHook([this] { clear(); });
}

void SysMsgLog::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
    nextId_ = 1;
}

// Does not lock; the caller must hold mutex_.
bool SysMsgLog::visible(const Json::Value& message) const {
    return message["log_status"].asInt() != kDeleted;
}

Json::Value SysMsgLog::add(Json::Value message) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Ids start at 1 and only rise until clear, so each live id is unique.
    message["msg_id"] = Json::Int64(nextId_++);
    // A positive msg_time given by the caller is kept, so only generated times are sure to rise.
    if (!message.isMember("msg_time") || message["msg_time"].asInt64() <= 0) {
        // Strictly rising, so that the newest-first order is never ambiguous.
        lastTime_ = std::max(nowMs(), lastTime_ + 1);
        // For example, two adds in the same millisecond 5000 get 5000 and 5001.
        message["msg_time"] = Json::Int64(lastTime_);
    }
    if (!message.isMember("log_status")) {
        message["log_status"] = kUnread;
    }
    messages_.push_back(message);
    return message;
}

Json::Value SysMsgLog::query(int limit, std::int64_t beforeTime) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Json::Value> found;
    for (const auto& message : messages_) {
        // A beforeTime of 0 or less disables the bound; otherwise only strictly earlier messages
        // pass.
        if (visible(message) && (beforeTime <= 0 || message["msg_time"].asInt64() < beforeTime)) {
            found.push_back(message);
        }
    }
    // Equal times keep insertion order.
    std::stable_sort(found.begin(), found.end(), [](const Json::Value& a, const Json::Value& b) {
        return a["msg_time"].asInt64() > b["msg_time"].asInt64();
    });
    Json::Value out(Json::arrayValue);
    for (const auto& message : found) {
        // A limit of 0 or less gives an empty array.
        if (static_cast<int>(out.size()) >= limit) {
            break;
        }
        out.append(message);
    }
    return out;
}

int SysMsgLog::unreadCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count_if(messages_.begin(), messages_.end(), [](const auto& m) {
        return m["log_status"].asInt() == kUnread;
    }));
}

bool SysMsgLog::setStatus(std::int64_t id, int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& message : messages_) {
        // Ids are unique, so at most one visible message matches.
        if (message["msg_id"].asInt64() == id && visible(message)) {
            message["log_status"] = status;
            return true;
        }
    }
    return false;
}

void SysMsgLog::setStatusAll(int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& message : messages_) {
        if (visible(message)) {
            message["log_status"] = status;
        }
    }
}

void SysMsgLog::setStatusOfType(int type, int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& message : messages_) {
        if (visible(message) && message["msg_type"].asInt() == type) {
            message["log_status"] = status;
        }
    }
}

// False for an unknown or already deleted id.
bool SysMsgLog::remove(std::int64_t id) {
    return setStatus(id, kDeleted);
}

void SysMsgLog::removeAll() {
    setStatusAll(kDeleted);
}

void SysMsgLog::removeOfType(int type) {
    setStatusOfType(type, kDeleted);
}
