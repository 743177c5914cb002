#pragma once

#include <cstdint>

#include "sdk/FileAttach.h"

namespace nim {

// The attachment of a video message.
struct VideoAttach : FileAttach {
    std::int32_t duration = 0;  // "dur"
    std::int32_t width = 0;     // "w"
    std::int32_t height = 0;    // "h"
};

}  // namespace nim
