#pragma once

#include <cstdint>

#include "sdk/FileAttach.h"

namespace nim {

// The attachment of an image message.
struct ImageAttach : FileAttach {
    std::int32_t width = 0;   // "w"
    std::int32_t height = 0;  // "h"
};

}  // namespace nim
