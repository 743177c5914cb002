#pragma once

#include <json/json.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The rooms the stand-in chat-room runtime knows: their description, their
// members, the messages sent in them, their queue and robots, and whether the
// user is in. A room comes into being the first time it is asked about. A test
// reset (and nim_chatroom_cleanup) forgets every room.
class RoomState {
public:
    // The stand-in's own numbering of room notifications.
    enum Notification {
        kMemberKicked = 309,
        kMemberEntered = 312,
        kMemberExited = 313,
        kMemberTempMuted = 314,
    };

    struct Room {
        Json::Value info;
        // Members by account, the user's own included while it is in the room.
        std::map<std::string, Json::Value> members;
        std::vector<Json::Value> messages;
        std::vector<std::pair<std::string, std::string>> queue;
        std::vector<Json::Value> robots;
        // The user's account while it is in the room, else "".
        std::string self;
    };

    static RoomState& ins();

    // Runs fn(Room&) under the state's lock and returns what it returns.
    template <class F>
    auto with(std::int64_t roomId, F fn) {
        std::lock_guard<std::mutex> lock(mutex_);
        return fn(roomLocked(roomId));
    }

    void setBatchReport(bool batch);
    bool batchReport() const;
    void clear();

    // Records in the runtime's JSON form.
    static Json::Value member(std::int64_t roomId, const std::string& account,
                              const std::string& nick, const std::string& avatar,
                              const std::string& ext);
    static Json::Value notification(int id, const std::string& account, const std::string& nick,
                                    const std::string& ext);
    // Fills what the runtime sets on a message: id when missing, time, room.
    static Json::Value stamp(Json::Value message, std::int64_t roomId);
    // Milliseconds since the epoch, strictly increasing from call to call.
    static std::int64_t now();
    static std::string compact(const Json::Value& value);
    static Json::Value parse(const char* text, bool* ok = nullptr);

private:
    RoomState();
    Room& roomLocked(std::int64_t roomId);

    mutable std::mutex mutex_;
    std::map<std::int64_t, Room> rooms_;
    bool batchReport_ = false;
};
