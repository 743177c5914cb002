#include "CrashDump.h"

#include <QDir>
#include <QStandardPaths>

#include <string>

#include "platform/dbghelp.h"

namespace {

// File names go to the system as UTF-16 units, one per wchar_t.
std::wstring utf16Units(const QString& text) {
    std::wstring units;
    units.reserve(static_cast<size_t>(text.size()));
    for (QChar unit : text) {
        units += static_cast<wchar_t>(unit.unicode());
    }
    return units;
}

}  // namespace

QString CrashDump::folder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/dump");
}

QString CrashDump::fileName(const QDateTime& when) {
    return QStringLiteral("/") + when.toString(QStringLiteral("yyyyMMdd-hhmmss")) +
           QStringLiteral(".dmp");
}

LONG CrashDump::writer(EXCEPTION_POINTERS* exception) {
    const QString dumpFolder = folder();
    QDir dir(dumpFolder);
    if (!dir.exists()) {
        // Only the last level: a data folder that was never made stays so.
        dir.mkdir(dumpFolder);
    }
    const QString file = dumpFolder + fileName(QDateTime::currentDateTime());
    HANDLE handle = CreateFileW(utf16Units(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        MINIDUMP_EXCEPTION_INFORMATION info{GetCurrentThreadId(), exception, TRUE};
        MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), handle, MiniDumpNormal, &info,
                          nullptr, nullptr);
        CloseHandle(handle);
    }
    return EXCEPTION_EXECUTE_HANDLER;
}
