/*
 * Makes catalogue rooms act on their own by posting delayed tasks to the runtime's callback thread
 * and raising the room events "message", "member_enter" and "member_exit". entered posts a welcome
 * and starts a chain of ticks, which scheduleTick re-posts to itself until the user leaves, the
 * room is entered again or the runtime is reset. userSaid posts one answer. A single mutex guards
 * the per-room counters and the random source, and it is released before RoomState's lock is taken
 * or an event is raised.
 */
#include "RoomLife.h"

#include <chrono>

#include "JsonKit.h"
#include "RoomCatalog.h"
#include "RoomState.h"
#include "StandInRuntime.h"

namespace {

// How long members take: to welcome, to answer, between comings and goings.
constexpr int kWelcomeDelayMs = 1200;
constexpr int kAnswerDelayMs = 700;
// Each pause before a tick falls in 15000..29999 ms: the minimum plus a draw taken modulo the
// spread.
constexpr int kTickMinMs = 15000;
constexpr int kTickSpreadMs = 15000;

// %n becomes the user's nick and %t the user's text. The template is picked by the same turn
// counter that nextPresent advances, so templates and speakers rotate together.
const char* const kAnswers[] = {
    "@%n 「%t」说得好！",
    "@%n 同意！「%t」",
    "@%n 哈哈，「%t」这个我也想过",
    "@%n 「%t」？展开说说～",
};

std::string replaced(std::string text, const std::string& marker, const std::string& with) {
    // Only the first occurrence of the marker is replaced; text without the marker comes back
    // unchanged.
    const auto at = text.find(marker);
    return at == std::string::npos ? text : text.replace(at, marker.size(), with);
}

}  // namespace

RoomLife& RoomLife::ins() {
    // Its timers are tasks on the runtime's callback thread: it goes when the
    // runtime does, after that thread has stopped (and dropped them).
    static RoomLife* life = new RoomLife;
    return *life;
}

RoomLife::RoomLife()
    : random_(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())) {
    auto& rt = StandInRuntime::ins();
    rt.addReleaseHook([this] { delete this; });
    // Dropping every generation makes pending ticks from before the reset stop. lastGeneration_
    // keeps counting, so a stale tick can never match a later stay's number.
    rt.addResetHook([this] {
        std::lock_guard<std::mutex> lock(mutex_);
        generation_.clear();
        turn_.clear();
        tickTurn_.clear();
    });
    rt.addEventHandler("room_tick", [this](const Json::Value& data) {
        // Returning false reports data the handler cannot use; a missing room_id goes through
        // standin::numberOf as given.
        if (!data.isObject()) {
            return false;
        }
        tick(standin::numberOf(data, "room_id"));
        return true;
    });
}

void RoomLife::entered(std::int64_t roomId) {
    const RoomCatalog::Entry* entry = RoomCatalog::find(roomId);
    if (!entry) {
        return;
    }
    unsigned long generation = 0;
    int delay = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A new number for every entry, even into the same room. An entry made while an older tick
        // chain is still queued ends that chain at its next check.
        generation = generation_[roomId] = ++lastGeneration_;
        delay = kTickMinMs + static_cast<int>(random_() % kTickSpreadMs);
    }
    // The name is copied into the task; the nick is read only when the task runs, 1200 ms later,
    // so it reflects the room as it is then.
    const std::string roomName = entry->name;
    StandInRuntime::ins().post(
        [this, roomId, roomName] {
            const std::string nick = RoomState::ins().with(roomId, [](RoomState::Room& room) {
                auto me = room.members.find(room.self);
                return me == room.members.end() ? std::string() : me->second["nick"].asString();
            });
            const std::string from = nextPresent(roomId);
            // No welcome when no catalogue member is present or when the user's own member record
            // is gone or has no nick.
            if (!from.empty() && !nick.empty()) {
                say(roomId, from, "欢迎 " + nick + " 来到" + roomName + "！");
            }
        },
        kWelcomeDelayMs);
    StandInRuntime::ins().post([this, roomId, generation] { scheduleTick(roomId, generation); },
                               delay);
}

void RoomLife::scheduleTick(std::int64_t roomId, unsigned long generation) {
    int delay = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = generation_.find(roomId);
        // A stale chain, from an earlier stay or from before a reset, ends here and re-posts
        // nothing.
        if (it == generation_.end() || it->second != generation) {
            return;
        }
        delay = kTickMinMs + static_cast<int>(random_() % kTickSpreadMs);
    }
    // The chain also ends once the room's self is empty, meaning the user has left.
    const bool in =
        RoomState::ins().with(roomId, [](RoomState::Room& room) { return !room.self.empty(); });
    if (!in) {
        return;
    }
    // The next delay was drawn under the lock before this tick, and the tick's events are raised
    // without it.
    tick(roomId);
    StandInRuntime::ins().post([this, roomId, generation] { scheduleTick(roomId, generation); },
                               delay);
}

void RoomLife::tick(std::int64_t roomId) {
    const RoomCatalog::Entry* entry = RoomCatalog::find(roomId);
    if (!entry || entry->members.empty()) {
        return;
    }
    std::size_t turn = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Round robin over the room's members, independent of the answer turn. Example: with 3
        // members and tickTurn_ at 4, index 1 is picked and the counter becomes 5.
        turn = tickTurn_[roomId]++ % entry->members.size();
    }
    const RoomCatalog::Member& member = entry->members[turn];
    std::size_t present = 0;
    const bool isIn = RoomState::ins().with(roomId, [&](RoomState::Room& room) {
        for (const RoomCatalog::Member& m : entry->members) {
            present += room.members.count(m.account);
        }
        return room.members.count(member.account) > 0;
    });
    Json::Value data;
    data["room_id"] = Json::Int64(roomId);
    data["account_id"] = member.account;
    // A present member leaves only if another catalogue member is still in, so the room never
    // empties itself. A member who is present and alone does nothing on this tick.
    if (isIn && present > 1) {
        StandInRuntime::ins().event("member_exit", data);
    } else if (!isIn) {
        data["nick"] = member.nick;
        data["avatar"] = RoomCatalog::avatarOf(member.account);
        data["type"] = 0;
        data["guest_flag"] = 0;
        StandInRuntime::ins().event("member_enter", data);
    }
}

void RoomLife::userSaid(std::int64_t roomId, const std::string& text) {
    if (!RoomCatalog::find(roomId)) {
        return;
    }
    std::string answer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The counter is read but not advanced here; nextPresent advances it when the answer is
        // sent.
        answer = kAnswers[turn_[roomId] % (sizeof kAnswers / sizeof kAnswers[0])];
    }
    StandInRuntime::ins().post(
        [this, roomId, text, answer] {
            const std::string nick = RoomState::ins().with(roomId, [](RoomState::Room& room) {
                auto me = room.members.find(room.self);
                return me == room.members.end() ? std::string() : me->second["nick"].asString();
            });
            // If no catalogue member is present when the task runs, the message goes unanswered.
            const std::string from = nextPresent(roomId);
            if (!from.empty()) {
                say(roomId, from, replaced(replaced(answer, "%n", nick), "%t", text));
            }
        },
        kAnswerDelayMs);
}

std::string RoomLife::nextPresent(std::int64_t roomId) {
    const RoomCatalog::Entry* entry = RoomCatalog::find(roomId);
    if (!entry || entry->members.empty()) {
        return std::string();
    }
    const std::size_t count = entry->members.size();
    std::size_t start = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Every call moves the starting point on by one, even when nobody is found.
        start = turn_[roomId]++;
    }
    return RoomState::ins().with(roomId, [&](RoomState::Room& room) {
        // Scans all members once, starting at the turn. Example: with 4 members and start 5, it
        // checks indexes 1, 2, 3, 0 and returns the first account present.
        for (std::size_t i = 0; i < count; ++i) {
            const std::string& account = entry->members[(start + i) % count].account;
            if (room.members.count(account)) {
                return account;
            }
        }
        return std::string();
    });
}

void RoomLife::say(std::int64_t roomId, const std::string& account, const std::string& text) {
    // The member record is copied out under RoomState's lock. An account no longer in the room
    // gets a null value, so its nick falls back to the account and its avatar to "".
    const Json::Value member = RoomState::ins().with(roomId, [&](RoomState::Room& room) {
        auto it = room.members.find(account);
        return it == room.members.end() ? Json::Value() : it->second;
    });
    Json::Value data;
    data["room_id"] = Json::Int64(roomId);
    data["from_id"] = account;
    data["from_nick"] = member["nick"].isString() ? member["nick"].asString() : account;
    data["from_avator"] = member["avatar"].isString() ? member["avatar"].asString() : "";
    data["msg_type"] = 0;
    data["msg_attach"] = text;
    StandInRuntime::ins().event("message", data);
}
