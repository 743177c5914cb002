/*
 * Builds the compact JSON extension text for an outgoing message. The caller's cache is filled
 * with the sender's fields once, and the receiver's fields are rewritten on every call.
 */
#include "ImExt.h"

#include <QJsonDocument>

#include "LoginCache.h"

QString ImExt::build(QJsonObject& cache, const QString& toUid, const QString& nameTo,
                     const QString& avatarTo, bool crossProc) {
    // Only an empty cache triggers the login-cache read, so the sender's fields read on the first
    // call serve every later call, whatever crossProc those later calls pass.
    if (cache.isEmpty()) {
        const UserInfo user = LoginCache::ins()->userInfo(!crossProc);
        cache.insert(QStringLiteral("token"), user.token);
        cache.insert(QStringLiteral("uid"), user.uid);
        cache.insert(QStringLiteral("userId"), user.userId);
        cache.insert(QStringLiteral("avatar"), user.avatar);
        cache.insert(QStringLiteral("name"), user.name);
        cache.insert(QStringLiteral("gender"), user.gender);
        cache.insert(QStringLiteral("hideReadState"), QStringLiteral("0"));
        cache.insert(QStringLiteral("diamond_vip_level_v2"), user.diamond_vip_level_v2);
    }
    // The three receiver keys replace the ones left in the shared cache by the previous call.
    cache.insert(QStringLiteral("toUid"), toUid);
    cache.insert(QStringLiteral("avatarTo"), avatarTo);
    cache.insert(QStringLiteral("nameTo"), nameTo);
    return QString::fromUtf8(QJsonDocument(cache).toJson(QJsonDocument::Compact));
}
