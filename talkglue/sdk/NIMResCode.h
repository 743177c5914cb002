#pragma once

namespace nim {

// A result code of the runtime as it passes it: 200 is success, everything
// else is the runtime's own failure code.
using NIMResCode = int;

}  // namespace nim
