#include "CrashDump.h"

#include <QTimeZone>

#include <climits>
#include <cstring>
#include <limits>

#include "LogMgr.h"
#include "platform/dbghelp.h"

namespace {

// The local time's offset from UTC in seconds, and the one after its next
// change (summer time), as known when the writer was installed.
struct LocalOffset {
    long long before = 0;
    long long changeAt = std::numeric_limits<long long>::max();
    long long after = 0;

    long long at(long long utcSeconds) const { return utcSeconds < changeAt ? before : after; }
};

// yyyyMMdd-hhmmss.dmp
constexpr int kNameUnits = 19;

// All the writer works with, prepared ahead; written only while no crash can
// be handled (at install), read in the handler.
struct Prepared {
    bool ready = false;
    wchar_t folder[PATH_MAX];
    // The folder, "/", and room for the name.
    wchar_t file[PATH_MAX + 1 + kNameUnits + 1];
    int nameAt = 0;
    // The file's path for the log, in UTF-8, with the same room for the name.
    char fileUtf8[PATH_MAX * 3 + 1 + kNameUnits + 1];
    int nameAtUtf8 = 0;
    LocalOffset offset;
};
Prepared prepared;
// The same folder for the rest of the program, outside the handler.
QString preparedFolder;

constexpr long long kTicksPerSecond = 10000000;
constexpr long long kUnixEpochTicks = 116444736000000000ll;

// Puts value in width decimal digits at out; returns the position after them.
template <typename Char>
Char* digits(Char* out, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<Char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// Puts value in as many decimal digits as it needs.
char* number(char* out, unsigned value) {
    int width = 1;
    for (unsigned rest = value / 10; rest != 0; rest /= 10) {
        ++width;
    }
    return digits(out, value, width);
}

template <typename Char>
Char* text(Char* out, const char* what) {
    while (*what) {
        *out++ = static_cast<Char>(*what++);
    }
    return out;
}

// yyyyMMdd-hhmmss.dmp at out, NUL-terminated.
template <typename Char>
void writeName(Char* out, const SYSTEMTIME& time) {
    out = digits(out, time.wYear, 4);
    out = digits(out, time.wMonth, 2);
    out = digits(out, time.wDay, 2);
    out = text(out, "-");
    out = digits(out, time.wHour, 2);
    out = digits(out, time.wMinute, 2);
    out = digits(out, time.wSecond, 2);
    out = text(out, ".dmp");
    *out = 0;
}

// The local time now, from the offset prepared at install.
SYSTEMTIME localNow() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    long long ticks = static_cast<long long>(
        (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    ticks += prepared.offset.at((ticks - kUnixEpochTicks) / kTicksPerSecond) * kTicksPerSecond;
    FILETIME local{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME time{};
    FileTimeToSystemTime(&local, &time);
    return time;
}

// One line for the log, as the log writes its own: yyyy-MM-dd hh:mm:ss.zzz
// [fatal] crash: signal <n>, dump <file> (or why there is none).
void noteInLog(const SYSTEMTIME& time, int signal, bool written, DWORD error) {
    char line[sizeof prepared.fileUtf8 + 128];
    char* out = line;
    out = digits(out, time.wYear, 4);
    out = text(out, "-");
    out = digits(out, time.wMonth, 2);
    out = text(out, "-");
    out = digits(out, time.wDay, 2);
    out = text(out, " ");
    out = digits(out, time.wHour, 2);
    out = text(out, ":");
    out = digits(out, time.wMinute, 2);
    out = text(out, ":");
    out = digits(out, time.wSecond, 2);
    out = text(out, ".");
    out = digits(out, time.wMilliseconds, 3);
    out = text(out, " [fatal] crash: signal ");
    out = number(out, static_cast<unsigned>(signal));
    if (written) {
        out = text(out, ", dump ");
        out = text(out, prepared.fileUtf8);
    } else {
        out = text(out, ", no dump written to ");
        out = text(out, prepared.fileUtf8);
        out = text(out, " (error ");
        out = number(out, error);
        out = text(out, ")");
    }
    out = text(out, "\n");
    LogMgr::AppendInHandler(line, static_cast<std::size_t>(out - line));
}

LocalOffset offsetNow() {
    LocalOffset offset;
    const QDateTime now = QDateTime::currentDateTime();
    offset.before = now.offsetFromUtc();
    offset.after = offset.before;
    const QTimeZone::OffsetData next = QTimeZone::systemTimeZone().nextTransition(now);
    if (next.atUtc.isValid()) {
        offset.changeAt = next.atUtc.toSecsSinceEpoch();
        offset.after = next.offsetFromUtc;
    }
    return offset;
}

}  // namespace

void CrashDump::install(const QString& dataFolder) {
    const QString dumps = dataFolder + QStringLiteral("/dump");
    prepared.ready = false;
    const int units = dumps.size();
    if (units < PATH_MAX) {
        for (int i = 0; i < units; ++i) {
            prepared.folder[i] = static_cast<wchar_t>(dumps.at(i).unicode());
            prepared.file[i] = prepared.folder[i];
        }
        prepared.folder[units] = 0;
        prepared.file[units] = L'/';
        prepared.file[units + 1] = 0;
        prepared.nameAt = units + 1;
        const QByteArray utf8 = dumps.toUtf8() + '/';
        std::memcpy(prepared.fileUtf8, utf8.constData(), static_cast<size_t>(utf8.size()));
        prepared.fileUtf8[utf8.size()] = 0;
        prepared.nameAtUtf8 = utf8.size();
        prepared.offset = offsetNow();
        prepared.ready = true;
        preparedFolder = dumps;
    }
    SetUnhandledExceptionFilter(&CrashDump::writer);
}

QString CrashDump::folder() {
    return preparedFolder;
}

QString CrashDump::fileName(const QDateTime& when) {
    return QStringLiteral("/") + when.toString(QStringLiteral("yyyyMMdd-hhmmss")) +
           QStringLiteral(".dmp");
}

LONG CrashDump::writer(EXCEPTION_POINTERS* exception) {
    if (!prepared.ready) {
        return EXCEPTION_EXECUTE_HANDLER;
    }
    // Only the last level: a data folder that was never made stays so.
    CreateDirectoryW(prepared.folder, nullptr);
    const SYSTEMTIME now = localNow();
    writeName(prepared.file + prepared.nameAt, now);
    writeName(prepared.fileUtf8 + prepared.nameAtUtf8, now);
    bool written = false;
    DWORD error = ERROR_SUCCESS;
    HANDLE handle = CreateFileW(prepared.file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        MINIDUMP_EXCEPTION_INFORMATION info{GetCurrentThreadId(), exception, TRUE};
        written = MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), handle,
                                    MiniDumpNormal, &info, nullptr, nullptr);
        error = GetLastError();
        CloseHandle(handle);
        if (!written) {
            // A dump cut short (a full disk) tells nothing: leave none.
            DeleteFileW(prepared.file);
        }
    } else {
        error = GetLastError();
    }
    const int signal = exception && exception->ContextRecord ? exception->ContextRecord->Signal : 0;
    noteInLog(now, signal, written, error);
    return EXCEPTION_EXECUTE_HANDLER;
}
