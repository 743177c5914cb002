/*
 * Process-wide holder of two users, one for each side, read and written under one mutex; the
 * one-argument setter writes both sides in a single locked step.
 */
#include "LoginCache.h"

#include <QMutexLocker>

LoginCache* LoginCache::ins() {
    static LoginCache cache;
    return &cache;
}

UserInfo LoginCache::userInfo(bool local) const {
    QMutexLocker lock(&mutex_);
    return local ? local_ : paired_;
}

void LoginCache::setUserInfo(const UserInfo& info) {
    QMutexLocker lock(&mutex_);
    local_ = info;
    paired_ = info;
}

void LoginCache::setUserInfo(const UserInfo& info, bool local) {
    QMutexLocker lock(&mutex_);
    (local ? local_ : paired_) = info;
}
