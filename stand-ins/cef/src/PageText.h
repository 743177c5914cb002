#pragma once

#include <QString>

#include <string>

namespace cefstub {

// The network errors of a failed load: the engine shows its own error page,
// which names the error ("ERR_CONNECTION_REFUSED"); the runtime reports it
// with CEF's code and text.
class PageText {
public:
    // The code of the error the engine's error page names; 0 when the page
    // names none (an HTTP answer shown as a page, or a stopped load).
    static int errorCodeIn(const QString& errorPageText);
    // "ERR_CONNECTION_REFUSED" and so on; "ERR_FAILED" for a code without a name.
    static std::string errorTextOf(int code);
};

}  // namespace cefstub
