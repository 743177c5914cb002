#pragma once

#include <cstddef>
#include <string>

#include "platform/windows.h"

namespace platform {

// UTF-16 units (one per wchar_t) to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(LPCWSTR text);

// The same into out, NUL-terminated, without touching the heap (it serves
// calls that may run in a signal handler). False when the text does not fit.
bool utf16ToUtf8(LPCWSTR text, char* out, std::size_t size);

}  // namespace platform
