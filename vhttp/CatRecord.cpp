#include "CatRecord.h"

#include <jsonread/JsonReader.h>

#include <QJsonObject>
#include <QStringList>
#include <QSysInfo>
#include <QUrl>

namespace {

// Fields come from the caller's URL and from the server's answer; a tab or a
// line break inside one would split the record into bogus fields or lines.
QString field(QString text) {
    for (const QChar separator : {QChar('\t'), QChar('\r'), QChar('\n')}) {
        text.replace(separator, QChar(' '));
    }
    return text;
}

// Read once: QSysInfo looks the system up afresh at every call.
const QString& systemText() {
    static const QString text =
        QStringLiteral("%1 %2").arg(QSysInfo::productType(), QSysInfo::productVersion());
    return text;
}

}  // namespace

QString CatRecord::resultText() const {
    if (error != 0) {
        return QStringLiteral("-1009");
    }
    if (status == 200) {
        QJsonObject answer;
        if (!jsonread::JsonReader().readObject(response, answer)) {
            return QStringLiteral("-4002");
        }
        const QString code = answer.value(QLatin1String("code")).toString();
        if (code != QLatin1String("8000")) {
            return code;
        }
        // A missing "result" is undefined, not null, and counts as success.
        return answer.value(QLatin1String("result")).isNull() ? QStringLiteral("-4001")
                                                              : QStringLiteral("8000");
    }
    return QString::number(status);
}

QString CatRecord::line(const QString& version) const {
    const QStringList fields{
        QString::number(time),
        QStringLiteral("0"),
        field(QString(version).remove(QLatin1Char('.'))),
        url.startsWith(QLatin1String("http:")) ? QStringLiteral("0") : QStringLiteral("8"),
        field(QUrl(url).path(QUrl::FullyDecoded).mid(1)),
        field(resultText()),
        QStringLiteral("3"),
        QString::number(request.size()),
        QString::number(response.size()),
        QString::number(elapsed),
        QString(),
        systemText(),
        QString(),
    };
    return fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
}
