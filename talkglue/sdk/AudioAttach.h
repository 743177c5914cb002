#pragma once

#include <cstdint>

#include "sdk/FileAttach.h"

namespace nim {

// The attachment of an audio message.
struct AudioAttach : FileAttach {
    std::int32_t duration = 0;  // "dur"
};

}  // namespace nim
