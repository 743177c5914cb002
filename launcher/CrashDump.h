#pragma once

#include <QDateTime>
#include <QString>

#include "platform/windows.h"

// The crash-dump writer: the unhandled-exception filter of every process of
// the program, browser sub-processes included.
class CrashDump {
public:
    // Writes a dump of the failing process into the dump folder, named after the
    // local time to the second, and lets the process end. A dump that cannot be
    // written is skipped; the process ends all the same.
    static LONG writer(EXCEPTION_POINTERS* exception);

    // The application's local data folder + "/dump".
    static QString folder();
    // "/" + yyyyMMdd-hhmmss + ".dmp", to follow the folder.
    static QString fileName(const QDateTime& when);
};
