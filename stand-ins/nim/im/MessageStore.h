#pragma once

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The stand-in runtime's message log: every message sent or received, each kept
// as its message JSON object ("client_msg_id", "from_id", "to_accid", "to_type",
// "time", "msg_type", "msg_body", "msg_attach", "server_ext", "log_status",
// "talk_id", "server_msg_id", ...), grouped by session (its "talk_id") and
// ordered newest first. A test reset empties it and forgets the login.
class MessageStore {
public:
    // "log_status" values the stand-in keeps.
    enum Status {
        kUnread = 1,
        kRead = 2,
        kSending = 4,
        kSendFailed = 5,
        kSent = 6,
        kReceipt = 7,
    };

    static MessageStore& ins();

    // The account the runtime is logged in as: the sender of sent messages and
    // the receiver of echoes. "" until a login sets it.
    void setSelfAccount(const std::string& account);
    std::string selfAccount() const;

    // A time tag in milliseconds since the epoch, later than every one before.
    std::int64_t nextTimetag();
    std::int64_t nextServerId();

    // Keeps a message under its "talk_id", replacing the one with the same
    // "client_msg_id". False when either is missing or empty.
    bool add(const Json::Value& message);
    // The messages of one session, newest first (by "time"; among equal times
    // the one added later first); an empty array for an unknown session.
    Json::Value session(const std::string& talkId) const;
    std::vector<std::string> talkIds() const;
    // One message by client message id; null when unknown.
    Json::Value find(const std::string& clientMsgId) const;
    // Changes one message in place (its client id and talk id must stay); false
    // when unknown.
    bool update(const std::string& clientMsgId, const std::function<void(Json::Value&)>& change);
    bool remove(const std::string& clientMsgId);
    void clear();

    // Told of every message added (`added` true) or changed, with the message
    // as kept, after the store has let go of its lock. Observers stay for the
    // life of the runtime.
    using Observer = std::function<void(const Json::Value& message, bool added)>;
    void addObserver(Observer observer);

private:
    // A session's place of a message: its "time", then the order of adding, so
    // that the last entry is the newest and, among equal times, the latest added.
    using Place = std::pair<std::int64_t, std::uint64_t>;
    struct Kept {
        Json::Value message;
        std::string talkId;
        Place place;
    };

    MessageStore();

    bool removeLocked(const std::string& clientMsgId);
    void notify(const Json::Value& message, bool added) const;

    mutable std::mutex mutex_;
    std::string self_;
    std::int64_t lastTimetag_ = 0;
    std::int64_t lastServerId_ = 0;
    std::uint64_t lastOrder_ = 0;
    // client message id -> the message; a receipt or status change finds its
    // message here without walking the session's history
    std::unordered_map<std::string, Kept> byId_;
    // talk id -> the session's messages by place (oldest first); the entries
    // point into byId_, whose elements stay where they are until erased
    std::map<std::string, std::map<Place, const Kept*>> sessions_;
    std::vector<Observer> observers_;
};
