/*
 * Translates between the error names the engine's error page shows and CEF's numeric codes through
 * the one table kErrors, scanned in order both ways. errorCodeIn takes the first ERR_ name found
 * in the page's text and looks it up, and errorTextOf looks a code up and gives its name back, so
 * a name that has a row comes back unchanged from a round trip through its code.
 */
#include "PageText.h"

#include <QRegularExpression>

#include <iterator>

#include "include/internal/cef_types.h"

namespace cefstub {

namespace {

// One row of the table: a code and the exact text the engine prints for it.
struct NamedError {
    int code;
    const char* name;
};

// The errors a load reports, by the name the engine gives them.
const NamedError kErrors[] = {
    {ERR_FAILED, "ERR_FAILED"},
    {ERR_ABORTED, "ERR_ABORTED"},
    {ERR_INVALID_ARGUMENT, "ERR_INVALID_ARGUMENT"},
    {ERR_FILE_NOT_FOUND, "ERR_FILE_NOT_FOUND"},
    {ERR_TIMED_OUT, "ERR_TIMED_OUT"},
    {ERR_FILE_TOO_BIG, "ERR_FILE_TOO_BIG"},
    {ERR_ACCESS_DENIED, "ERR_ACCESS_DENIED"},
    {ERR_CONNECTION_CLOSED, "ERR_CONNECTION_CLOSED"},
    {ERR_CONNECTION_RESET, "ERR_CONNECTION_RESET"},
    {ERR_CONNECTION_REFUSED, "ERR_CONNECTION_REFUSED"},
    {ERR_CONNECTION_ABORTED, "ERR_CONNECTION_ABORTED"},
    {ERR_CONNECTION_FAILED, "ERR_CONNECTION_FAILED"},
    {ERR_NAME_NOT_RESOLVED, "ERR_NAME_NOT_RESOLVED"},
    {ERR_INTERNET_DISCONNECTED, "ERR_INTERNET_DISCONNECTED"},
    {ERR_SSL_PROTOCOL_ERROR, "ERR_SSL_PROTOCOL_ERROR"},
    {ERR_ADDRESS_INVALID, "ERR_ADDRESS_INVALID"},
    {ERR_ADDRESS_UNREACHABLE, "ERR_ADDRESS_UNREACHABLE"},
    {ERR_CONNECTION_TIMED_OUT, "ERR_CONNECTION_TIMED_OUT"},
    {ERR_NAME_RESOLUTION_FAILED, "ERR_NAME_RESOLUTION_FAILED"},
    {ERR_CERT_COMMON_NAME_INVALID, "ERR_CERT_COMMON_NAME_INVALID"},
    {ERR_CERT_DATE_INVALID, "ERR_CERT_DATE_INVALID"},
    {ERR_CERT_AUTHORITY_INVALID, "ERR_CERT_AUTHORITY_INVALID"},
    {ERR_INVALID_URL, "ERR_INVALID_URL"},
    {ERR_DISALLOWED_URL_SCHEME, "ERR_DISALLOWED_URL_SCHEME"},
    {ERR_UNKNOWN_URL_SCHEME, "ERR_UNKNOWN_URL_SCHEME"},
    {ERR_TOO_MANY_REDIRECTS, "ERR_TOO_MANY_REDIRECTS"},
    {ERR_UNSAFE_REDIRECT, "ERR_UNSAFE_REDIRECT"},
    {ERR_UNSAFE_PORT, "ERR_UNSAFE_PORT"},
    {ERR_INVALID_RESPONSE, "ERR_INVALID_RESPONSE"},
    {ERR_EMPTY_RESPONSE, "ERR_EMPTY_RESPONSE"},
};

}  // namespace

int PageText::errorCodeIn(const QString& errorPageText) {
    // Compiled once. In "net::ERR_NAME_NOT_RESOLVED" the colon gives a word boundary, so the name
    // is still caught; only the first name in the text is used.
    static const QRegularExpression named(QStringLiteral("\\b(ERR_[A-Z0-9_]+)\\b"));
    const QRegularExpressionMatch match = named.match(errorPageText);
    if (!match.hasMatch()) {
        return ERR_NONE;
    }
    const QString name = match.captured(1);
    for (const NamedError& error : kErrors) {
        if (name == QLatin1String(error.name)) {
            return error.code;
        }
    }
    // Named, but not one the runtime's interface knows: still a failure.
    return ERR_FAILED;
}

std::string PageText::errorTextOf(int code) {
    for (const NamedError& error : kErrors) {
        if (error.code == code) {
            return error.name;
        }
    }
    // Also reached for ERR_NONE, which has no row.
    return "ERR_FAILED";
}

}  // namespace cefstub
