#pragma once

#include <QString>
#include <QtGlobal>

class AvatarView;
class QWidget;

// Avatars of the private-chat window: each one is fetched once from the image
// service at 40 x 40 and kept in a file of the application's data folder.
// Used on the GUI thread only.
//
// Every answer is treated as hostile: a download stops at kMaxDownloadBytes,
// an image is judged by its header before it is decoded and refused beyond
// kMaxPixels, decoded once (off the GUI thread when it is larger than shown)
// and scaled to what is shown; one picture per address serves every view. An
// address that failed (unreachable, no image, too large) is not fetched again
// in the same run.
class AvatarCache {
public:
    // No avatar is larger; an image service asked for 40 x 40 sends far less.
    static constexpr qint64 kMaxDownloadBytes = 4 * 1024 * 1024;
    // Pixels an image may have at the most (64 MiB once decoded).
    static constexpr qint64 kMaxPixels = 4096 * 4096;

    // Shows the avatar at `url` in `view`: at once the initials of `account`
    // (or, when empty, of the owner noted for `url`), then the picture, at
    // once when it is ready, else once it is. Nothing happens later for a
    // requester destroyed before then.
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

private:
    static void fetch(const QString& request);
    static void settle(const QString& request);
    static void scale(const QString& request);
    static void refuse(const QString& request, const QString& why);
    static void ready(const QString& request, const QString& shown);
};
