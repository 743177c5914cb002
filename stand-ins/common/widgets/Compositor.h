#pragma once

// What the desktop does with translucent windows.
class Compositor {
public:
    // Whether a window's transparent pixels show what lies beneath it. Without a
    // compositing manager an X server shows them black, and a shadow window would
    // only hide the desktop; on a platform that cannot place windows it would sit
    // somewhere else.
    static bool blendsTranslucentWindows();
};
