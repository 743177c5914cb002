#pragma once

#include <QMutex>

#include "UserInfo.h"

// Who is logged in. Whoever completes a login stores the user here; the hub reads
// it back to stamp outgoing messages with the sender's data.
class LoginCache {
public:
    static LoginCache* ins();

    // The flag tells whether the caller works for this process's own IM client;
    // one user is logged in per process, so both answers are the same record.
    UserInfo userInfo(bool local) const;
    void setUserInfo(const UserInfo& info);

private:
    LoginCache() = default;

    mutable QMutex mutex_;
    UserInfo info_;
};
