#pragma once

namespace nim::detail {

// The user-function copies that the runtime may call for the rest of the
// process: copies whose C callback never releases them. They are listed here so
// that they stay reachable; the list is never destroyed, and neither are they,
// so a runtime thread calling back during exit still finds them intact.
class KeptCopies {
public:
    static void Add(const void* copy);
};

}  // namespace nim::detail
