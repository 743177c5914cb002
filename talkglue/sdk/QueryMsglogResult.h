#pragma once

#include <list>
#include <string>

#include "sdk/IMMessage.h"

namespace nim {

// A message-log query result of the runtime.
struct QueryMsglogResult {
    int count = 0;                 // "count"
    int source = 0;                // "source"
    std::list<IMMessage> msglogs;  // "content", in the runtime's order
};

// False when the text is not a JSON object; elements of "content" are read each
// into a default message and appended in order.
bool ParseMsglogs(const std::string& text, QueryMsglogResult& result);

}  // namespace nim
