#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

// The resident memory of this process now, in bytes (0 when unknown).
inline qint64 residentBytes() {
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}
