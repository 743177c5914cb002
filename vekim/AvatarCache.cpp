#include "AvatarCache.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QImageReader>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>
#include <QVector>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <vhttp/Download.h>

#include "AvatarInitials.h"
#include "AvatarView.h"
#include "RunFolder.h"

#include <algorithm>

namespace {

constexpr int kAvatarSize = 40;

enum class Stage { Checking, Fetching, Ready, Failed };

// A view waiting for the picture of an address, with the initials it shows
// meanwhile.
struct Waiter {
    QPointer<AvatarView> view;
    QPointer<QObject> requester;
    QString fallback;
};

// What is known of one address in this run. A download that fails reports
// nothing: its address stays in Fetching for the rest of the run, which is
// what keeps it from being fetched again.
struct Entry {
    Stage stage = Stage::Checking;
    bool fetched = false;
    QString shown;
    QVector<Waiter> waiters;
};

QHash<QString, Entry>& entries() {
    static QHash<QString, Entry> byRequest;
    return byRequest;
}

QHash<QString, QString>& owners() {
    static QHash<QString, QString> byUrl;
    return byUrl;
}

// What downloads and picture jobs report to; it goes with the application, and
// what has not reported by then never will.
QObject* courier() {
    static QPointer<QObject> object;
    if (!object) {
        object = new QObject(QCoreApplication::instance());
    }
    return object;
}

// One picture is decoded at a time, which bounds the memory that decoding
// takes however many addresses arrive at once.
QThreadPool* picturePool() {
    static QThreadPool pool;
    pool.setMaxThreadCount(1);
    return &pool;
}

QString sizeText(const QSize& size) {
    return QStringLiteral("%1 x %2 pixels").arg(size.width()).arg(size.height());
}

// Why the image in `file` cannot be shown, judged by its header; empty when it
// can.
QString refusal(QImageReader& reader) {
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        return QStringLiteral("no image");
    }
    if (qint64(size.width()) * size.height() > AvatarCache::kMaxPixels) {
        return QStringLiteral("too large: ") + sizeText(size);
    }
    return QString();
}

// Off the GUI thread: the image of `file` decoded once, cut to its middle
// square and scaled to `pixels`, written to `out`. `out` when done, else why
// not.
QPair<QString, QString> makeShown(const QString& file, const QString& out, int pixels) {
    QImageReader reader(file);
    QString why = refusal(reader);
    if (!why.isEmpty()) {
        return {QString(), why};
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        return {QString(), QStringLiteral("no whole image")};
    }
    // The middle square first, so that a long thin image never grows.
    const int side = qMin(image.width(), image.height());
    const QImage square =
        image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side)
            .scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (out.isEmpty() || !square.save(out, "PNG")) {
        return {QString(), QStringLiteral("the scaled picture can not be written")};
    }
    return {out, QString()};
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

int AvatarCache::shownPixels() {
    return AvatarInitials::pixelsFor(kAvatarSize);
}

void AvatarCache::noteOwner(const QString& url, const QString& account) {
    if (!url.isEmpty() && !account.isEmpty()) {
        owners().insert(url, account);
    }
}

QString AvatarCache::ownerOf(const QString& url) {
    return owners().value(url);
}

void AvatarCache::show(AvatarView* view, const QString& url, QWidget* requester,
                       const QString& account) {
    const QString fallback =
        AvatarInitials::pictureFile(account.isEmpty() ? ownerOf(url) : account, shownPixels());
    const QString request = requestUrl(url);
    const bool known = entries().contains(request);
    Entry& entry = entries()[request];
    if (entry.stage == Stage::Ready) {
        view->setAvatar(entry.shown, fallback);
        return;
    }
    view->setAvatar(QString(), fallback);
    if (entry.stage == Stage::Failed) {
        return;
    }
    entry.waiters.erase(std::remove_if(entry.waiters.begin(), entry.waiters.end(),
                                       [](const Waiter& w) { return !w.view || !w.requester; }),
                        entry.waiters.end());
    entry.waiters.push_back({view, requester, fallback});
    if (known) {
        return;
    }
    if (QFileInfo::exists(cacheFile(request))) {
        // A cached file is never refreshed, only checked.
        settle(request);
    } else {
        fetch(request);
    }
}

void AvatarCache::fetch(const QString& request) {
    Entry& entry = entries()[request];
    entry.stage = Stage::Fetching;
    entry.fetched = true;
    const QString file = cacheFile(request);
    // The download writes into the cache folder, which nothing else creates.
    QDir().mkpath(QFileInfo(file).absolutePath());
    VEK::Download(
        request, file, request, courier(),
        [request](int code, const QString&, const QString&) {
            if (code == 200) {
                settle(request);
            }
        },
        nullptr, kMaxDownloadBytes);
}

void AvatarCache::settle(const QString& request) {
    const QString file = cacheFile(request);
    QImageReader reader(file);
    const QString why = refusal(reader);
    if (!why.isEmpty()) {
        refuse(request, why);
        return;
    }
    const int pixels = shownPixels();
    const QSize size = reader.size();
    // Formats whose decoding costs about their pixels: one no larger than
    // shown is read whole here, as cheap as its header, so that a damaged file
    // is caught now. Anything else is decoded off the GUI thread.
    static const QList<QByteArray> plain{"png", "jpeg", "jpg", "gif", "bmp"};
    if (size.width() > pixels || size.height() > pixels || !plain.contains(reader.format())) {
        scale(request);
        return;
    }
    if (reader.read().isNull()) {
        refuse(request, QStringLiteral("no whole image"));
        return;
    }
    ready(request, file);
}

void AvatarCache::scale(const QString& request) {
    entries()[request].stage = Stage::Checking;
    const QString file = cacheFile(request);
    const int pixels = shownPixels();
    const QString folder = RunFolder::path();
    const QString out = folder.isEmpty()
                            ? QString()
                            : QStringLiteral("%1/avatar-%2-%3.png")
                                  .arg(folder, QFileInfo(file).fileName(), QString::number(pixels));
    using Made = QPair<QString, QString>;
    auto* watcher = new QFutureWatcher<Made>(courier());
    QObject::connect(watcher, &QFutureWatcher<Made>::finished, courier(), [watcher, request] {
        const Made made = watcher->result();
        watcher->deleteLater();
        if (made.first.isEmpty()) {
            refuse(request, made.second);
        } else {
            ready(request, made.first);
        }
    });
    watcher->setFuture(QtConcurrent::run(picturePool(), makeShown, file, out, pixels));
}

void AvatarCache::refuse(const QString& request, const QString& why) {
    qInfo() << "avatar -- " << request << ", not shown: " << why;
    // Not kept for the next run either.
    QFile::remove(cacheFile(request));
    Entry& entry = entries()[request];
    if (!entry.fetched) {
        // A file of an earlier run: this run has not fetched the address yet.
        fetch(request);
        return;
    }
    entry.stage = Stage::Failed;
    entry.waiters.clear();
}

void AvatarCache::ready(const QString& request, const QString& shown) {
    Entry& entry = entries()[request];
    entry.stage = Stage::Ready;
    entry.shown = shown;
    const QVector<Waiter> waiters = std::move(entry.waiters);
    entry.waiters.clear();
    for (const Waiter& waiter : waiters) {
        if (waiter.view && waiter.requester) {
            waiter.view->setAvatar(shown, waiter.fallback);
        }
    }
}
