#include "MessageStore.h"

#include <algorithm>
#include <chrono>

#include "StandInRuntime.h"

MessageStore& MessageStore::ins() {
    static MessageStore* store = new MessageStore;
    return *store;
}

MessageStore::MessageStore() {
    StandInRuntime::ins().addReleaseHook([this] { delete this; });
    // A test starts logged out, whoever the test before logged in as.
    StandInRuntime::ins().addResetHook([this] {
        clear();
        setSelfAccount(std::string());
    });
}

void MessageStore::setSelfAccount(const std::string& account) {
    std::lock_guard<std::mutex> lock(mutex_);
    self_ = account;
}

std::string MessageStore::selfAccount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return self_;
}

std::int64_t MessageStore::nextTimetag() {
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    std::lock_guard<std::mutex> lock(mutex_);
    lastTimetag_ = std::max(now, lastTimetag_ + 1);
    return lastTimetag_;
}

std::int64_t MessageStore::nextServerId() {
    std::lock_guard<std::mutex> lock(mutex_);
    return ++lastServerId_;
}

bool MessageStore::add(const Json::Value& message) {
    if (!message.isObject() || !message["client_msg_id"].isString() ||
        !message["talk_id"].isString()) {
        return false;
    }
    const std::string clientMsgId = message["client_msg_id"].asString();
    const std::string talkId = message["talk_id"].asString();
    if (clientMsgId.empty() || talkId.empty()) {
        return false;
    }
    const Json::Int64 time = message["time"].isInt64() ? message["time"].asInt64() : 0;
    bool added = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        added = !removeLocked(clientMsgId);
        Kept& kept = byId_[clientMsgId];
        kept.message = message;
        kept.talkId = talkId;
        kept.place = Place(time, ++lastOrder_);
        sessions_[talkId].emplace(kept.place, &kept);
    }
    notify(message, added);
    return true;
}

Json::Value MessageStore::session(const std::string& talkId) const {
    Json::Value out(Json::arrayValue);
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sessions_.find(talkId);
    if (it != sessions_.end()) {
        for (auto at = it->second.rbegin(); at != it->second.rend(); ++at) {
            out.append(at->second->message);
        }
    }
    return out;
}

std::vector<std::string> MessageStore::talkIds() const {
    std::vector<std::string> ids;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& session : sessions_) {
        ids.push_back(session.first);
    }
    return ids;
}

Json::Value MessageStore::find(const std::string& clientMsgId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto at = byId_.find(clientMsgId);
    return at == byId_.end() ? Json::Value() : at->second.message;
}

bool MessageStore::update(const std::string& clientMsgId,
                          const std::function<void(Json::Value&)>& change) {
    Json::Value changed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto at = byId_.find(clientMsgId);
        if (at == byId_.end()) {
            return false;
        }
        change(at->second.message);
        changed = at->second.message;
    }
    notify(changed, false);
    return true;
}

bool MessageStore::remove(const std::string& clientMsgId) {
    std::lock_guard<std::mutex> lock(mutex_);
    return removeLocked(clientMsgId);
}

bool MessageStore::removeLocked(const std::string& clientMsgId) {
    auto at = byId_.find(clientMsgId);
    if (at == byId_.end()) {
        return false;
    }
    auto session = sessions_.find(at->second.talkId);
    if (session != sessions_.end()) {
        session->second.erase(at->second.place);
        if (session->second.empty()) {
            sessions_.erase(session);
        }
    }
    byId_.erase(at);
    return true;
}

void MessageStore::addObserver(Observer observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    observers_.push_back(std::move(observer));
}

void MessageStore::notify(const Json::Value& message, bool added) const {
    std::vector<Observer> observers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        observers = observers_;
    }
    for (const auto& observer : observers) {
        observer(message, added);
    }
}

void MessageStore::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.clear();
    byId_.clear();
    lastServerId_ = 0;
}
