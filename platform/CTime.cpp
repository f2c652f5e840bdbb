#include "platform/CTime.h"

#include <clocale>
#include <cwchar>
#include <locale.h>
#include <mutex>
#include <unordered_map>

namespace {

locale_t UserLocale()
{
    static locale_t loc = [] {
        locale_t l = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
        return l ? l : newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return loc;
}

} // namespace

CString FormatTimeInUserLocale(const std::tm& tm, const wchar_t* format)
{
    if (!format || !*format)
        return CString();
    locale_t loc = UserLocale();
    locale_t old = loc ? uselocale(loc) : static_cast<locale_t>(nullptr);
    wchar_t buf[129];
    std::size_t n = std::wcsftime(buf, 128, format, &tm);
    if (loc)
        uselocale(old);
    return n == 0 ? CString() : CString(buf, static_cast<int>(n));
}

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int isDst)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = isDst;
    std::time_t t = std::mktime(&tm);
    m_time = t == static_cast<std::time_t>(-1) ? 0 : static_cast<std::int64_t>(t);
}

CTime CTime::GetCurrentTime()
{
    return CTime(static_cast<std::int64_t>(std::time(nullptr)));
}

bool CTime::Local(std::tm& out) const
{
    std::time_t t = static_cast<std::time_t>(m_time);
    return localtime_r(&t, &out) != nullptr;
}

int CTime::GetYear() const { std::tm tm{}; return Local(tm) ? tm.tm_year + 1900 : 1970; }
int CTime::GetMonth() const { std::tm tm{}; return Local(tm) ? tm.tm_mon + 1 : 1; }
int CTime::GetDay() const { std::tm tm{}; return Local(tm) ? tm.tm_mday : 1; }
int CTime::GetHour() const { std::tm tm{}; return Local(tm) ? tm.tm_hour : 0; }
int CTime::GetMinute() const { std::tm tm{}; return Local(tm) ? tm.tm_min : 0; }
int CTime::GetSecond() const { std::tm tm{}; return Local(tm) ? tm.tm_sec : 0; }
int CTime::GetDayOfWeek() const { std::tm tm{}; return Local(tm) ? tm.tm_wday + 1 : 5; }

CString CTime::Format(const wchar_t* format) const
{
    std::tm tm{};
    if (!Local(tm))
        return CString();
    return FormatTimeInUserLocale(tm, format);
}

CString CTime::FormatGmt(const wchar_t* format) const
{
    std::tm tm{};
    std::time_t t = static_cast<std::time_t>(m_time);
    if (!gmtime_r(&t, &tm))
        return CString();
    return FormatTimeInUserLocale(tm, format);
}

std::tm DosDateTimeToTm(std::uint32_t dosDateTime)
{
    std::uint32_t date = dosDateTime >> 16;
    std::uint32_t time = dosDateTime & 0xFFFF;
    std::tm tm{};
    tm.tm_year = static_cast<int>((date >> 9) & 0x7F) + 80;
    tm.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
    tm.tm_mday = static_cast<int>(date & 0x1F);
    tm.tm_hour = static_cast<int>((time >> 11) & 0x1F);
    tm.tm_min = static_cast<int>((time >> 5) & 0x3F);
    tm.tm_sec = static_cast<int>(time & 0x1F) * 2;
    tm.tm_isdst = -1;
    return tm;
}

std::int64_t DosDateTimeToTime(std::uint32_t dosDateTime)
{
    // mktime looks the time zone up again at every call; listings convert a
    // time per entry. The offset of one local hour is asked of mktime once
    // (so daylight saving is decided per date, as mktime with tm_isdst -1
    // decides it) and kept for the process: minutes and seconds only add to
    // the hour's start. The zone is read once, at the first conversion.
    static std::mutex lock;
    static std::unordered_map<std::uint32_t, std::int64_t> hourStarts;
    const std::uint32_t hourKey = dosDateTime >> 11; // date and hour
    std::int64_t start = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        auto found = hourStarts.find(hourKey);
        if (found != hourStarts.end()) {
            start = found->second;
        } else {
            std::tm tm = DosDateTimeToTm(dosDateTime & ~static_cast<std::uint32_t>(0x7FF));
            std::time_t t = std::mktime(&tm);
            start = t == static_cast<std::time_t>(-1) ? -1 : static_cast<std::int64_t>(t);
            hourStarts.emplace(hourKey, start);
        }
    }
    if (start == -1)
        return 0;
    return start + 60 * static_cast<std::int64_t>((dosDateTime >> 5) & 0x3F) + 2 * (dosDateTime & 0x1F);
}

std::uint32_t TimeToDosDateTime(std::int64_t seconds)
{
    constexpr std::uint32_t kMin = (0u << 25) | (1u << 21) | (1u << 16);                        // 1980-01-01 00:00:00
    constexpr std::uint32_t kMax = (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return seconds < 0 ? kMin : kMax;
    int year = tm.tm_year + 1900;
    if (year < 1980)
        return kMin;
    if (year > 2107)
        return kMax;
    return (static_cast<std::uint32_t>(year - 1980) << 25) | (static_cast<std::uint32_t>(tm.tm_mon + 1) << 21) |
           (static_cast<std::uint32_t>(tm.tm_mday) << 16) | (static_cast<std::uint32_t>(tm.tm_hour) << 11) |
           (static_cast<std::uint32_t>(tm.tm_min) << 5) | static_cast<std::uint32_t>(tm.tm_sec / 2);
}
