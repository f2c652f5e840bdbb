#pragma once

#include "platform/CString.h"
#include "platform/PlatformExport.h"

#include <cstdint>
#include <ctime>

// A point in time in whole seconds since 1970-01-01 UTC. Never throws or
// asserts: a date that cannot be represented gives the time 0.
class VESK_PLATFORM_API CTime
{
public:
    CTime() = default;
    CTime(std::int64_t seconds) : m_time(seconds) {}
    // A local calendar time; isDst -1 lets the C library decide.
    CTime(int year, int month, int day, int hour, int minute, int second, int isDst = -1);

    static CTime GetCurrentTime();

    std::int64_t GetTime() const { return m_time; }
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const; // 1 = Sunday

    // wcsftime in the user's locale (the environment's, not the process
    // locale), in local time; empty when the format fails.
    CString Format(const wchar_t* format) const;
    CString FormatGmt(const wchar_t* format) const;

    friend bool operator==(const CTime& a, const CTime& b) { return a.m_time == b.m_time; }
    friend bool operator!=(const CTime& a, const CTime& b) { return a.m_time != b.m_time; }
    friend bool operator<(const CTime& a, const CTime& b) { return a.m_time < b.m_time; }
    friend bool operator>(const CTime& a, const CTime& b) { return a.m_time > b.m_time; }
    friend bool operator<=(const CTime& a, const CTime& b) { return a.m_time <= b.m_time; }
    friend bool operator>=(const CTime& a, const CTime& b) { return a.m_time >= b.m_time; }

private:
    bool Local(std::tm& out) const;
    std::int64_t m_time = 0;
};

// Formats a broken-down time with wcsftime under the user's locale, at most
// 128 characters; empty when that fails.
VESK_PLATFORM_API CString FormatTimeInUserLocale(const std::tm& tm, const wchar_t* format);

// DOS date (high 16 bits) and time (low 16 bits), local time: the one
// conversion every DOS time goes through. Daylight saving is decided per date
// as mktime with tm_isdst -1 decides it; the time zone is read once per
// process (out-of-range fields are normalised). The conversion
// to DOS clamps to 1980-01-01 00:00:00 .. 2107-12-31 23:59:58.
VESK_PLATFORM_API std::int64_t DosDateTimeToTime(std::uint32_t dosDateTime);
VESK_PLATFORM_API std::uint32_t TimeToDosDateTime(std::int64_t seconds);
// A local calendar time (month 1 = January) through the same conversion as
// DOS times: daylight saving decided per date as mktime with tm_isdst -1
// decides it, the zone read once per process; 0 when it cannot be
// represented.
VESK_PLATFORM_API std::int64_t LocalTimeToTime(int year, int month, int day, int hour, int minute, int second);
// The broken-down local time of a DOS date and time (seconds = 2 x field).
VESK_PLATFORM_API std::tm DosDateTimeToTm(std::uint32_t dosDateTime);
