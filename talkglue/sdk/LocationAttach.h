#pragma once

#include <string>

namespace nim {

// The attachment of a location message.
struct LocationAttach {
    std::string title;       // "title"
    double latitude = 0.0;   // "lat"
    double longitude = 0.0;  // "lng"
};

}  // namespace nim
