#pragma once

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The stand-in runtime's message log: every message sent or received, each kept
// as its message JSON object ("client_msg_id", "from_id", "to_accid", "to_type",
// "time", "msg_type", "msg_body", "msg_attach", "server_ext", "log_status",
// "talk_id", "server_msg_id", ...), grouped by session (its "talk_id") and
// ordered newest first. A test reset empties it and forgets the login.
//
// Like the runtime it stands for, it keeps the log in a database on disk, not
// in memory, so that a client left open all day does not grow with every
// message: SQLite's private temporary database, which lives in the temporary
// folder, holds only a small page cache in memory and is gone with the
// process. Where no such file can be made, the log falls back to memory.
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
    // Visits the messages of one session newest first, as session() lists them,
    // until visit returns false; only what is visited is read from the disk.
    void visit(const std::string& talkId,
               const std::function<bool(const Json::Value& message)>& visit) const;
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
    MessageStore();
    ~MessageStore();

    bool open();
    sqlite3_stmt* prepare(const char* sql) const;
    bool run(const char* sql) const;
    // Reads the kept message of one client id; false when unknown.
    bool readLocked(const std::string& clientMsgId, Json::Value& message) const;
    bool writeLocked(const Json::Value& message, const std::string& clientMsgId,
                     const std::string& talkId, std::int64_t time, bool keepPlace);
    bool removeLocked(const std::string& clientMsgId);
    void notify(const Json::Value& message, bool added) const;

    mutable std::mutex mutex_;
    sqlite3* db_ = nullptr;
    std::string self_;
    std::int64_t lastTimetag_ = 0;
    std::int64_t lastServerId_ = 0;
    std::int64_t lastOrder_ = 0;
    std::vector<Observer> observers_;
};
