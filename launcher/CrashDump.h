#pragma once

#include <QDateTime>
#include <QString>

#include "platform/windows.h"

// The crash-dump writer: the unhandled-exception filter of every process of
// the program, browser sub-processes included.
//
// A crash may come while another thread holds the allocator's or some other
// lock, so the writer itself allocates nothing and locks nothing: whatever it
// needs (the folder, the file name's parts, the local time's offset and its
// next change) is prepared when it is installed.
class CrashDump {
public:
    // Prepares the writer for the folder dataFolder + "/dump" and sets it as
    // the unhandled-exception filter.
    static void install(const QString& dataFolder);

    // Writes a dump of the failing process into the dump folder, named after the
    // local time to the second, notes it in the log, and lets the process end.
    // The folder is made when missing (only its last level). A dump that cannot
    // be written, whole, is removed; the process ends all the same.
    static LONG writer(EXCEPTION_POINTERS* exception);

    // The dump folder the writer was prepared for.
    static QString folder();
    // "/" + yyyyMMdd-hhmmss + ".dmp", to follow the folder.
    static QString fileName(const QDateTime& when);
};
