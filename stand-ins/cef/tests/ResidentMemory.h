#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

#ifdef CORVALA_SANITIZE_BUILD
#include <sanitizer/allocator_interface.h>
#endif

// What the process keeps, in KiB: for tests that a hostile page's work leaves
// memory bounded. The engine's helper processes are not counted.
inline qint64 residentKb() {
#ifdef CORVALA_SANITIZE_BUILD
    // Freed blocks wait in the address sanitizer's quarantine and stay resident;
    // what its allocator holds for live blocks is what the process keeps.
    return qint64(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return 0;
#endif
}
