#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

#ifdef CORVALA_SANITIZE_BUILD
#include <sanitizer/allocator_interface.h>
#endif

// What this process keeps, in KiB, for the tests and benchmarks that show
// hostile input leaving memory bounded (0 when unknown). Helper processes,
// such as the browser engine's, are not counted.
inline qint64 residentKb() {
#ifdef CORVALA_SANITIZE_BUILD
    // Freed blocks wait in the address sanitizer's quarantine and stay resident;
    // what its allocator holds for live blocks is what the process keeps.
    return qint64(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return 0;
#endif
}
