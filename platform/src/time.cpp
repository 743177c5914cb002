/*
 * Converts between the system clock and FILETIME counts of 100-nanosecond ticks since 1601-01-01
 * UTC, and splits such a count into calendar fields using a days-to-civil-date calculation on a
 * year that starts in March.
 */
#include <time.h>

#include "platform/windows.h"

namespace {

// From 1601-01-01 to 1970-01-01, in 100-nanosecond intervals.
constexpr std::uint64_t kEpochDifference = 116444736000000000ull;
constexpr std::uint64_t kTicksPerSecond = 10000000ull;

}  // namespace

void GetSystemTimeAsFileTime(FILETIME* result) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Nanoseconds below one tick are dropped: tv_sec 0 and tv_nsec 150 give kEpochDifference + 1.
    const std::uint64_t ticks = kEpochDifference +
                                static_cast<std::uint64_t>(now.tv_sec) * kTicksPerSecond +
                                static_cast<std::uint64_t>(now.tv_nsec) / 100;
    result->dwLowDateTime = static_cast<DWORD>(ticks);
    result->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* result) {
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime;
    // Counts with the top bit set are refused, which keeps the year at or below 30828 so it fits
    // in 16 bits.
    if (ticks >= 0x8000000000000000ull) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::uint64_t seconds = ticks / kTicksPerSecond;
    const std::uint64_t dayCount = seconds / 86400;
    const std::uint64_t rest = seconds % 86400;
    // Days since 0000-03-01 to a civil date; 1601-01-01 is day 584694 of that count.
    const std::uint64_t days = dayCount + 584694;
    // For ticks 0: days 584694, era 4, dayOfEra 306, yearOfEra 0, dayOfYear 306, shiftedMonth 10,
    // day 1, month 1 and year 1601.
    const std::uint64_t era = days / 146097;
    const std::uint64_t dayOfEra = days - era * 146097;
    const std::uint64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::uint64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::uint64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const std::uint64_t day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    // shiftedMonth counts from March, so values 10 and 11 are January and February, which belong
    // to the following year.
    const std::uint64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const std::uint64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    result->wYear = static_cast<std::uint16_t>(year);
    result->wMonth = static_cast<std::uint16_t>(month);
    // 1601-01-01 was a Monday.
    result->wDayOfWeek = static_cast<std::uint16_t>((dayCount + 1) % 7);
    result->wDay = static_cast<std::uint16_t>(day);
    result->wHour = static_cast<std::uint16_t>(rest / 3600);
    result->wMinute = static_cast<std::uint16_t>(rest / 60 % 60);
    result->wSecond = static_cast<std::uint16_t>(rest % 60);
    // The ticks below one second are divided by 10000, so 9999999 gives 999 milliseconds.
    result->wMilliseconds = static_cast<std::uint16_t>(ticks % kTicksPerSecond / 10000);
    return TRUE;
}
