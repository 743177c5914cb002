#include "AvatarCache.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>
#include <QVector>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <vhttp/Download.h>

#include "AvatarCacheDecoder.h"
#include "AvatarInitials.h"
#include "AvatarView.h"
#include "RunFolder.h"

#include <algorithm>

namespace {

constexpr int kAvatarSize = 40;
// The property of a view that holds the request address it shows.
const char kShowing[] = "avatarRequest";

// Checking: a cache file is being checked; Fetching: a download runs; Failed:
// the last fetch failed, the address waits for its back-off; Kept: a good
// file that cannot be shown in this run.
enum class Stage { New, Checking, Fetching, Ready, Failed, Kept };

// A view waiting for the picture of an address.
struct Waiter {
    QPointer<AvatarView> view;
    QPointer<QObject> requester;
};

// What is known of one address in this run.
struct Entry {
    Stage stage = Stage::New;
    QString shown;
    int failures = 0;
    // When a failed address may be fetched again.
    QDeadlineTimer retry;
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
    static const bool prepared = [] {
        pool.setMaxThreadCount(1);
        // Its jobs use what goes with the application: they end before it
        // does, and what has not begun by then never does.
        qAddPostRoutine([] {
            pool.clear();
            pool.waitForDone();
        });
        return true;
    }();
    Q_UNUSED(prepared)
    return &pool;
}

QString cacheFolder() {
    return QFileInfo(AvatarCache::cacheFile(QString())).absolutePath();
}

// Once a run, before the first picture job: what downloads of a killed run
// left in the cache folder goes.
void removeLeftoversOnce() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    const QString folder = cacheFolder();
    QtConcurrent::run(picturePool(), [folder] {
        VEK::RemoveDownloadLeftovers(folder, QStringLiteral("[0-9a-f]{32}"));
    });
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

int AvatarCache::backOffMs(int failures) {
    qint64 ms = kFirstBackOffMs;
    for (int i = 1; i < failures && ms < kMaxBackOffMs; ++i) {
        ms *= 2;
    }
    return int(qMin<qint64>(ms, kMaxBackOffMs));
}

void AvatarCache::show(AvatarView* view, const QString& url, QWidget* requester,
                       const QString& account) {
    removeLeftoversOnce();
    const QString request = requestUrl(url);
    // A view shows the address it was last asked for, whatever an earlier
    // one brings later.
    view->setProperty(kShowing, request);
    Entry& entry = entries()[request];
    if (entry.stage == Stage::Ready) {
        view->setAvatar(entry.shown, QString());
        return;
    }
    // The initials are a picture like any other, until the real one comes.
    view->setAvatar(
        AvatarInitials::pictureFile(account.isEmpty() ? ownerOf(url) : account, shownPixels()),
        QString());
    if (entry.stage == Stage::Kept) {
        return;
    }
    // Every view of the address gets the picture once it is there, also one
    // shown while an earlier fetch failed.
    entry.waiters.erase(std::remove_if(entry.waiters.begin(), entry.waiters.end(),
                                       [view](const Waiter& w) {
                                           return !w.view || !w.requester || w.view == view;
                                       }),
                        entry.waiters.end());
    entry.waiters.push_back({view, requester});
    switch (entry.stage) {
        case Stage::New:
            // A cached file is never refreshed, only checked.
            if (QFileInfo::exists(cacheFile(request))) {
                check(request, false);
            } else {
                fetch(request);
            }
            break;
        case Stage::Failed:
            if (entry.retry.hasExpired()) {
                fetch(request);
            }
            break;
        case Stage::Checking:
        case Stage::Fetching:
        case Stage::Ready:
        case Stage::Kept:
            // Under way, or settled above.
            break;
    }
}

void AvatarCache::fetch(const QString& request) {
    entries()[request].stage = Stage::Fetching;
    const QString file = cacheFile(request);
    // The download writes into the cache folder, which nothing else creates.
    QDir().mkpath(QFileInfo(file).absolutePath());
    DownloadLimits limits;
    limits.maxBytes = kMaxDownloadBytes;
    limits.failed = [request] { fail(request); };
    VEK::Download(
        request, file, request, courier(),
        [request](int code, const QString&, const QString&) {
            if (code == 200) {
                check(request, true);
            }
        },
        nullptr, limits);
}

void AvatarCache::check(const QString& request, bool fetched) {
    entries()[request].stage = Stage::Checking;
    const QString file = cacheFile(request);
    const int pixels = shownPixels();
    const QString folder = RunFolder::path();
    const QString out = folder.isEmpty()
                            ? QString()
                            : QStringLiteral("%1/avatar-%2-%3.png")
                                  .arg(folder, QFileInfo(file).fileName(), QString::number(pixels));
    using Result = AvatarCacheDecoder::Result;
    auto* watcher = new QFutureWatcher<Result>(courier());
    QObject::connect(
        watcher, &QFutureWatcher<Result>::finished, courier(), [watcher, request, fetched] {
            const Result result = watcher->result();
            watcher->deleteLater();
            switch (result.kind) {
                case Result::Shown:
                    ready(request, result.shown);
                    return;
                case Result::Kept:
                    // Good as it is: the next run shows it.
                    qInfo() << "avatar -- " << request << ", not shown: " << result.why;
                    entries()[request].stage = Stage::Kept;
                    entries()[request].waiters.clear();
                    return;
                case Result::Missing:
                    break;
                case Result::Refused:
                    qInfo() << "avatar -- " << request << ", not shown: " << result.why;
                    // Not kept for the next run either.
                    QFile::remove(cacheFile(request));
                    break;
            }
            if (fetched) {
                fail(request);
            } else {
                // A file of an earlier run: this run has not
                // fetched the address yet.
                fetch(request);
            }
        });
    watcher->setFuture(QtConcurrent::run(picturePool(), &AvatarCacheDecoder::decode, file, out,
                                         pixels, kMaxDownloadBytes, kMaxPixels));
}

void AvatarCache::fail(const QString& request) {
    Entry& entry = entries()[request];
    entry.stage = Stage::Failed;
    ++entry.failures;
    entry.retry.setRemainingTime(backOffMs(entry.failures));
}

void AvatarCache::ready(const QString& request, const QString& shown) {
    Entry& entry = entries()[request];
    entry.stage = Stage::Ready;
    entry.failures = 0;
    entry.shown = shown;
    const QVector<Waiter> waiters = std::move(entry.waiters);
    entry.waiters.clear();
    for (const Waiter& waiter : waiters) {
        if (waiter.view && waiter.requester &&
            waiter.view->property(kShowing).toString() == request) {
            waiter.view->setAvatar(shown, QString());
        }
    }
}
