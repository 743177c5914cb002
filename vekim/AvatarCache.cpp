#include "AvatarCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

#include "AvatarView.h"
#include "Download.h"

namespace {

constexpr int kAvatarSize = 40;

QHash<QString, QString>& owners() {
    static QHash<QString, QString> byUrl;
    return byUrl;
}

}  // namespace

QString AvatarCache::requestUrl(const QString& url) {
    // Both markers at once, so that a "%" in the URL cannot be taken for one.
    return QStringLiteral("%1?imageView2/0/w/%2/h/%2").arg(url, QString::number(kAvatarSize));
}

QString AvatarCache::cacheFile(const QString& requestUrl) {
    const QByteArray md5 =
        QCryptographicHash::hash(requestUrl.toUtf8(), QCryptographicHash::Md5).toHex();
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/res/") + QString::fromLatin1(md5);
}

void AvatarCache::noteOwner(const QString& url, const QString& account) {
    if (!url.isEmpty() && !account.isEmpty()) {
        owners().insert(url, account);
    }
}

QString AvatarCache::ownerOf(const QString& url) {
    return owners().value(url);
}

void AvatarCache::show(AvatarView* view, const QString& url, QWidget* requester) {
    if (view->account().isEmpty()) {
        view->setAccount(ownerOf(url));
    }
    const QString request = requestUrl(url);
    const QString file = cacheFile(request);
    if (QFileInfo::exists(file)) {
        // Downloads put only whole files in place; a file that does not read
        // as an image (damaged since, or left half written by an older
        // version) is fetched again rather than trusted for good.
        if (!QImageReader(file).read().isNull()) {
            view->setAvatar(file, QString());
            return;
        }
        QFile::remove(file);
    }
    // The download writes into the cache folder, which nothing else creates.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QPointer<AvatarView> target(view);
    VEK::Download(
        request, file, request, requester,
        [target, file](int code, const QString&, const QString&) {
            if (code == 200 && target) {
                target->setAvatar(file, QString());
            }
        },
        nullptr);
}
