#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The rooms the stand-in chat-room runtime has from the start, as a service
// would: each with a name, an announcement and a few members of its own, who
// talk back and come and go while the user is in (see RoomLife). Any other
// room id still comes into being, empty and quiet, the first time it is asked
// about.
class RoomCatalog {
public:
    struct Member {
        std::string account;
        std::string nick;
    };
    struct Entry {
        std::int64_t id;
        std::string name;
        std::string announcement;
        std::vector<Member> members;
    };

    static const std::vector<Entry>& rooms();
    // The room's entry; null when the room is not one of the catalogue's.
    static const Entry* find(std::int64_t roomId);
    // The avatar address of a member.
    static std::string avatarOf(const std::string& account);
};
