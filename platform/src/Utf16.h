#pragma once

#include <string>

#include "platform/windows.h"

namespace platform {

// UTF-16 units (one per wchar_t) to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(LPCWSTR text);

}  // namespace platform
