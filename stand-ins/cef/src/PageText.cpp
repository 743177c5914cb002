#include "PageText.h"

#include <QRegularExpression>
#include <QString>

#include "include/internal/cef_types.h"

namespace cefstub {

std::string PageText::titleOf(const std::string& html) {
    static const QRegularExpression title(
        QStringLiteral("<title[^>]*>(.*?)</title\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = title.match(QString::fromStdString(html));
    if (!match.hasMatch()) {
        return {};
    }
    QString text = match.captured(1).simplified();
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text.toStdString();
}

int PageText::errorCodeOf(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::NoError:
            return ERR_NONE;
        case QNetworkReply::ConnectionRefusedError:
            return ERR_CONNECTION_REFUSED;
        case QNetworkReply::RemoteHostClosedError:
            return ERR_CONNECTION_CLOSED;
        case QNetworkReply::HostNotFoundError:
            return ERR_NAME_NOT_RESOLVED;
        case QNetworkReply::TimeoutError:
            return ERR_TIMED_OUT;
        case QNetworkReply::OperationCanceledError:
            return ERR_ABORTED;
        case QNetworkReply::SslHandshakeFailedError:
            return ERR_SSL_PROTOCOL_ERROR;
        case QNetworkReply::NetworkSessionFailedError:
            return ERR_INTERNET_DISCONNECTED;
        case QNetworkReply::TooManyRedirectsError:
            return ERR_TOO_MANY_REDIRECTS;
        case QNetworkReply::InsecureRedirectError:
            return ERR_UNSAFE_REDIRECT;
        case QNetworkReply::ProtocolUnknownError:
            return ERR_UNKNOWN_URL_SCHEME;
        case QNetworkReply::ContentNotFoundError:
            return ERR_FILE_NOT_FOUND;
        case QNetworkReply::ContentAccessDenied:
            return ERR_ACCESS_DENIED;
        case QNetworkReply::ProtocolInvalidOperationError:
            return ERR_INVALID_RESPONSE;
        default:
            return ERR_FAILED;
    }
}

std::string PageText::errorTextOf(int code) {
    switch (code) {
        case ERR_NONE:
            return "";
        case ERR_ABORTED:
            return "ERR_ABORTED";
        case ERR_FILE_NOT_FOUND:
            return "ERR_FILE_NOT_FOUND";
        case ERR_TIMED_OUT:
            return "ERR_TIMED_OUT";
        case ERR_ACCESS_DENIED:
            return "ERR_ACCESS_DENIED";
        case ERR_CONNECTION_CLOSED:
            return "ERR_CONNECTION_CLOSED";
        case ERR_CONNECTION_REFUSED:
            return "ERR_CONNECTION_REFUSED";
        case ERR_NAME_NOT_RESOLVED:
            return "ERR_NAME_NOT_RESOLVED";
        case ERR_INTERNET_DISCONNECTED:
            return "ERR_INTERNET_DISCONNECTED";
        case ERR_SSL_PROTOCOL_ERROR:
            return "ERR_SSL_PROTOCOL_ERROR";
        case ERR_INVALID_URL:
            return "ERR_INVALID_URL";
        case ERR_UNKNOWN_URL_SCHEME:
            return "ERR_UNKNOWN_URL_SCHEME";
        case ERR_TOO_MANY_REDIRECTS:
            return "ERR_TOO_MANY_REDIRECTS";
        case ERR_UNSAFE_REDIRECT:
            return "ERR_UNSAFE_REDIRECT";
        case ERR_INVALID_RESPONSE:
            return "ERR_INVALID_RESPONSE";
        default:
            return "ERR_FAILED";
    }
}

}  // namespace cefstub
