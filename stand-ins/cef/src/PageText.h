#pragma once

#include <QNetworkReply>

#include <string>

namespace cefstub {

// What a page load turns into: the title a page reports and the network
// error codes and texts a failed load reports.
class PageText {
public:
    // The text of the page's <title>, whitespace simplified and the common
    // entities decoded; empty when there is none.
    static std::string titleOf(const std::string& html);
    static int errorCodeOf(QNetworkReply::NetworkError error);
    // "ERR_CONNECTION_REFUSED" and so on.
    static std::string errorTextOf(int code);
};

}  // namespace cefstub
