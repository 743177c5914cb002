#pragma once

#include <QColor>
#include <QImage>
#include <QString>

// What an avatar shows while it has no picture of its own: the account's first
// character, white, on a disc of a colour made from the account, so that a
// person is recognisable without a picture. The one drawing of initials for
// every window.
class AvatarInitials {
public:
    // The account's first character, upper case; empty for an empty account.
    static QString initialOf(const QString& account);
    // The same account gets the same colour in every run; an empty account
    // gets a neutral grey.
    static QColor colourOf(const QString& account);

    // The pixels a picture needs to be sharp in `points` on the screen with
    // the most pixels to a point.
    static int pixelsFor(int points);

    // The picture, `pixels` square, transparent outside the disc.
    static QImage picture(const QString& account, int pixels);
    // The same picture as a PNG file, made once a run for each account and
    // size in the run's folder (RunFolder), for widgets that show image files.
    // Empty when it cannot be written. Used on the GUI thread.
    static QString pictureFile(const QString& account, int pixels);
};
