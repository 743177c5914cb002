#pragma once

#include <QString>

// The logged-in user as the login form leaves it behind.
struct UserInfo {
    QString token;
    QString uid;
    QString userId;
    QString avatar;
    QString name;
    QString diamond_vip_level_v2;
    int gender = 0;
};
