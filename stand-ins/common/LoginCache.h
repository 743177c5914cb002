#pragma once

#include <QMutex>

#include "UserInfo.h"

// Who is logged in. Whoever completes a login stores the user here; the hub reads
// it back to stamp outgoing messages with the sender's data.
class LoginCache {
public:
    static LoginCache* ins();

    // The flag tells whether the caller works for this process's own IM client
    // (true) or for the paired process's (false); each has its own user.
    UserInfo userInfo(bool local) const;
    // The user who logged in here, who is also the paired process's user until
    // that one is stored on its own.
    void setUserInfo(const UserInfo& info);
    // The user of one side only.
    void setUserInfo(const UserInfo& info, bool local);

private:
    LoginCache() = default;

    mutable QMutex mutex_;
    UserInfo local_;
    UserInfo paired_;
};
