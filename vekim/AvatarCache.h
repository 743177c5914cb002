#pragma once

#include <QString>

class AvatarView;
class QWidget;

// Avatars of the private-chat window: each one is fetched once from the image
// service at 40 x 40 and kept in a file of the application's data folder.
// Used on the GUI thread only.
class AvatarCache {
public:
    // Shows the avatar at `url` in `view`: at once from its file when cached,
    // else once the download for `requester` has written the whole file. A
    // cached file that is no readable image is fetched again. Nothing happens
    // for a requester destroyed before the download ends.
    // Until then the view shows the initial of its account; a view given no
    // account takes the owner noted for `url`.
    static void show(AvatarView* view, const QString& url, QWidget* requester);

    // Notes whose avatar `url` is, for views that know only the address (a
    // message bubble knows the sender's address, not the sender). An empty
    // address belongs to nobody in particular and is not noted.
    static void noteOwner(const QString& url, const QString& account);
    static QString ownerOf(const QString& url);

    // The image service's address of the 40 x 40 image of `url`.
    static QString requestUrl(const QString& url);
    // The cache file of a request address.
    static QString cacheFile(const QString& requestUrl);
};
