#include "LoginCache.h"

#include <QMutexLocker>

LoginCache* LoginCache::ins() {
    static LoginCache cache;
    return &cache;
}

UserInfo LoginCache::userInfo(bool local) const {
    Q_UNUSED(local)
    QMutexLocker lock(&mutex_);
    return info_;
}

void LoginCache::setUserInfo(const UserInfo& info) {
    QMutexLocker lock(&mutex_);
    info_ = info;
}
