#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>

// What makes a room of the catalogue feel alive while the user is in it: a
// member welcomes the user, one member answers each message the user sends,
// and now and then a member leaves or comes back. All of it happens on the
// runtime's callback thread, as the room's own events ("message",
// "member_enter", "member_exit"). Rooms outside the catalogue stay quiet.
class RoomLife {
public:
    static RoomLife& ins();

    // The user is in: the welcome, then a member comes or goes every so often
    // until the user is out again.
    void entered(std::int64_t roomId);
    // The user's message was accepted: a member present answers it.
    void userSaid(std::int64_t roomId, const std::string& text);
    // One step of coming and going at once (also the event "room_tick"
    // {"room_id"}): the next member leaves when present and not the last one
    // left, or comes back when away.
    void tick(std::int64_t roomId);

private:
    RoomLife();
    void scheduleTick(std::int64_t roomId, unsigned long generation);
    // A member of the catalogue's room who is in now, taking turns; "" when none is.
    std::string nextPresent(std::int64_t roomId);
    static void say(std::int64_t roomId, const std::string& account, const std::string& text);

    std::mutex mutex_;
    // Each stay of the user in a room has its own number; a tick of an
    // earlier stay (or from before a reset) finds another one and stops.
    std::map<std::int64_t, unsigned long> generation_;
    unsigned long lastGeneration_ = 0;
    std::map<std::int64_t, std::size_t> turn_;
    std::map<std::int64_t, std::size_t> tickTurn_;
    std::minstd_rand random_;
};
