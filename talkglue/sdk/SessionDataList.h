#pragma once

#include <list>
#include <string>

#include "sdk/SessionData.h"

namespace nim {

// The runtime's recent-session list.
struct SessionDataList {
    int count = 0;                    // "count"
    int unreadCount = 0;              // "unread_counts"
    std::list<SessionData> sessions;  // "content", in the runtime's order
};

// False when the text is not a JSON object; elements of "content" are read each
// from the defaults of SessionData and appended in order.
bool ParseSessionList(const std::string& text, SessionDataList& list);

}  // namespace nim
