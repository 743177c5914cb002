#pragma once

#include <QString>
#include <QtGlobal>

class AvatarView;
class QWidget;

// Avatars of the private-chat window: each one is fetched once from the image
// service at 40 x 40 and kept in a file of the application's data folder.
// Used on the GUI thread only.
//
// Every answer and every cache file is treated as hostile: a download stops
// at kMaxDownloadBytes, and a file is checked and decoded off the GUI thread,
// within bounds (AvatarCacheDecoder), into a small picture; the GUI thread
// only hands views ready pictures. One picture per address serves every view,
// and one fetch at a time per address serves every request. An address that
// failed (unreachable, no image, too large) is fetched again by a later
// request once a back-off has passed: kFirstBackOffMs after the first
// failure, twice as long after each further one, kMaxBackOffMs at the most.
class AvatarCache {
public:
    // No avatar is larger; an image service asked for 40 x 40 sends far less.
    static constexpr qint64 kMaxDownloadBytes = 4 * 1024 * 1024;
    // Pixels an image may have at the most (64 MiB once decoded).
    static constexpr qint64 kMaxPixels = 4096 * 4096;
    static constexpr int kFirstBackOffMs = 3000;
    static constexpr int kMaxBackOffMs = 5 * 60 * 1000;

    // Shows the avatar at `url` in `view`: at once the initials of `account`
    // (or, when empty, of the owner noted for `url`), as a picture of their
    // own, then the picture, at once when it is ready, else once it is.
    // Nothing happens later for a requester destroyed before then.
    static void show(AvatarView* view, const QString& url, QWidget* requester,
                     const QString& account = QString());

    // Notes whose avatar `url` is, for views that know only the address (a
    // message bubble knows the sender's address, not the sender). An empty
    // address belongs to nobody in particular and is not noted.
    static void noteOwner(const QString& url, const QString& account);
    static QString ownerOf(const QString& url);

    // The image service's address of the 40 x 40 image of `url`.
    static QString requestUrl(const QString& url);
    // The cache file of a request address.
    static QString cacheFile(const QString& requestUrl);
    // The size, in pixels, of the pictures views are given.
    static int shownPixels();

    // How long an address waits after `failures` failures in a row.
    static int backOffMs(int failures);

private:
    static void fetch(const QString& request);
    static void check(const QString& request, bool fetched);
    static void fail(const QString& request);
    static void ready(const QString& request, const QString& shown);
};
