#pragma once

#include <QString>

#include "UserInfo.h"

// The product's user data for an account, made up the same way every time:
// there is no account server behind the stand-in.
class StandInUser {
public:
    static UserInfo forAccount(const QString& account);
    // An eight-digit user id.
    static QString uidOf(const QString& account);
    // The address of the account's avatar on the image service.
    static QString avatarOf(const QString& account);
};
