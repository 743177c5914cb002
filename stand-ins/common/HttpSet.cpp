/*
 * Keeps the HTTP layer's settings in one process-wide table keyed by the setting's number. Every
 * set and get takes the same mutex, so any thread may call either, and a setting never set reads
 * back as an empty text.
 */
#include "HttpSet.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace MIRO {

namespace {

QMutex& settingsMutex() {
    static QMutex mutex;
    return mutex;
}

QHash<int, QString>& settings() {
    static QHash<int, QString> values;
    return values;
}

}  // namespace

void HttpSet(HttpSetting setting, const QString& value) {
    QMutexLocker lock(&settingsMutex());
    settings().insert(setting, value);
}

QString HttpGet(HttpSetting setting) {
    QMutexLocker lock(&settingsMutex());
    return settings().value(setting);
}

}  // namespace MIRO
