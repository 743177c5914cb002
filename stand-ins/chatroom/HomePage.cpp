#include "HomePage.h"

#include <QCoreApplication>
#include <QUrl>

#include "IVekIM.h"
#include "VekCef.h"

namespace {

const int kWidth = 720;
const int kHeight = 560;

}  // namespace

void HomePage::attachToPrivateChat() {
    static int latest = 0;
    const int mine = ++latest;
    VEKIM::ins()->setHomePageHandler([mine](QString uid) {
        if (mine == latest) {
            show(uid);
        }
    });
}

QString HomePage::urlFor(const QString& uid) {
    QUrl url = QUrl::fromLocalFile(QCoreApplication::applicationDirPath() +
                                   QStringLiteral("/resource/pages/home.html"));
    // Every character but the unreserved ones encoded: the page reads the
    // query as a form would, where even "+" has a meaning.
    url.setQuery(QStringLiteral("account=") + QString::fromLatin1(QUrl::toPercentEncoding(uid)));
    return url.toString(QUrl::FullyEncoded);
}

void HomePage::show(const QString& uid) {
    VEKCEF::loadURL(urlFor(uid).toUtf8().constData(), kWidth, kHeight);
}
