#pragma once

#include <list>
#include <string>

#include "sdk/IMMessage.h"
#include "sdk/MessageStatusChanged.h"

namespace nim {

// The status changes the runtime reports at once, with its result code.
struct MessageStatusChangedResult {
    NIMResCode rescode = 0;
    std::list<MessageStatusChanged> results;  // in the runtime's order
};

// Starts from `code` and an empty list; an array text adds one change per
// element in order, any other text leaves the list empty.
MessageStatusChangedResult ParseMessageStatusChanged(NIMResCode code, const std::string& text);

}  // namespace nim
