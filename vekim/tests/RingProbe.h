#pragma once

#include "Ring.h"

#include <QSoundEffect>

// Looks at the player behind a Ring, which the Ring itself never shows.
class RingProbe : public Ring {
public:
    using Ring::player;
};
