#pragma once

#include <QString>

namespace MIRO {

// Settings of the HTTP layer, each held as text.
enum HttpSetting {
    // Which service environment requests go to: "0", "1" or "2".
    Environment = 0,
};

void HttpSet(HttpSetting setting, const QString& value);
// The text last set, or an empty text.
QString HttpGet(HttpSetting setting);

}  // namespace MIRO
