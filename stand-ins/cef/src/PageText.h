#pragma once

#include <QString>

#include <string>

namespace cefstub {

// The network errors of a failed load: the engine shows its own error page,
// which names the error ("ERR_CONNECTION_REFUSED"); the runtime reports it
// with CEF's code and text. Only the engine's error page is read so: a page of
// a server may say what it likes.
class PageText {
public:
    // The code of the error the engine's error page names (ERR_FAILED for a
    // name the runtime does not know); 0 when it names none, as the engine's
    // page for an HTTP error answer without a body ("HTTP ERROR 404").
    static int errorCodeIn(const QString& errorPageText);
    // "ERR_CONNECTION_REFUSED" and so on; "ERR_FAILED" for a code without a name.
    static std::string errorTextOf(int code);
};

}  // namespace cefstub
