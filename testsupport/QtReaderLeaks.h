#pragma once

// For fuzz targets: Qt 5.15's JSON reader loses the earlier value of a
// repeated key when that value is an object or an array (a leak of Qt's, not
// of our code). An instance turns the leak checker off while it lives, around
// the Qt reads of raw input only, so that what our code allocates stays
// checked.
#if defined(__SANITIZE_ADDRESS__) || (defined(__has_feature) && __has_feature(address_sanitizer))
#include <sanitizer/lsan_interface.h>
using QtReaderLeaks = __lsan::ScopedDisabler;
#else
struct QtReaderLeaks {
    QtReaderLeaks() {}
};
#endif
