#pragma once

#include <QJsonObject>
#include <QString>

// The extension every outgoing private message carries: the sending user's
// data from the login cache and the receiving user's id, name and avatar. Each
// hub keeps its own cache object; the sender's part is read into it on the
// first call and serves every later one.
struct ImExt {
    // crossProc chooses which user the login cache is asked for: false for the
    // user of this process's own IM client.
    static QString build(QJsonObject& cache, const QString& toUid, const QString& nameTo,
                         const QString& avatarTo, bool crossProc);
};
