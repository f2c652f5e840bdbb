#include "platform/CTime.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <locale.h>
#include <mutex>
#include <unordered_map>

namespace {

// While TZ is unset, the C library's localtime() and mktime() look at
// /etc/localtime again at every call (a stat each time); a library that
// converts a time per entry (the RAR library does, per header) pays that per
// entry. TZ naming the same file makes the zone be read once per process.
// Set as the library loads, before any thread of the program runs.
[[maybe_unused]] const bool g_bZoneReadOnce = [] {
    if (!std::getenv("TZ"))
        ::setenv("TZ", ":/etc/localtime", 0);
    return true;
}();

locale_t UserLocale()
{
    static locale_t loc = [] {
        locale_t l = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
        return l ? l : newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return loc;
}

} // namespace

namespace {

// The local broken-down time of seconds (below, beside the DOS times).
bool LocalBrokenDownTime(std::int64_t seconds, std::tm& out);

bool SameBrokenDownTime(const std::tm& a, const std::tm& b)
{
    return a.tm_sec == b.tm_sec && a.tm_min == b.tm_min && a.tm_hour == b.tm_hour && a.tm_mday == b.tm_mday &&
           a.tm_mon == b.tm_mon && a.tm_year == b.tm_year && a.tm_wday == b.tm_wday && a.tm_yday == b.tm_yday &&
           a.tm_isdst == b.tm_isdst && a.tm_gmtoff == b.tm_gmtoff && a.tm_zone == b.tm_zone;
}

} // namespace

CString FormatTimeInUserLocale(const std::tm& tm, const wchar_t* format)
{
    if (!format || !*format)
        return CString();
    // Listings format one time per entry, and an archive's entries mostly
    // share a few times: this thread's recent texts are kept by time.
    struct RECENT
    {
        bool valid = false;
        std::tm tm{};
        std::wstring format;
        CString text;
    };
    constexpr std::size_t kRecent = 64;
    thread_local RECENT recent[kRecent];
    auto field = [](int value) { return static_cast<std::size_t>(static_cast<unsigned>(value)); };
    const std::size_t slot =
        (field(tm.tm_sec) + 61 * (field(tm.tm_min) + 60 * (field(tm.tm_hour) + 24 * field(tm.tm_mday)))) % kRecent;
    RECENT& last = recent[slot];
    if (last.valid && SameBrokenDownTime(last.tm, tm) && last.format == format)
        return last.text;
    locale_t loc = UserLocale();
    locale_t old = loc ? uselocale(loc) : static_cast<locale_t>(nullptr);
    wchar_t buf[129];
    std::size_t n = std::wcsftime(buf, 128, format, &tm);
    if (loc)
        uselocale(old);
    CString text = n == 0 ? CString() : CString(buf, static_cast<int>(n));
    last.valid = true;
    last.tm = tm;
    last.format = format;
    last.text = text;
    return text;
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
    return LocalBrokenDownTime(m_time, out);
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

namespace {

// The start of one local hour, as mktime with tm_isdst -1 gives it (so
// daylight saving is decided per date); -1 when mktime cannot. mktime looks
// the time zone up again at every call, and listings convert a time per
// entry: each hour is asked of mktime once and kept for the process, and
// minutes and seconds only add to the hour's start. Month 0..15, day 0..31
// and hour 0..31 (out-of-range values are normalised as mktime does).
std::int64_t HourStart(int year, int month, int day, int hour)
{
    static std::mutex lock;
    static std::unordered_map<std::uint64_t, std::int64_t> hourStarts;
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(year)) << 14) |
                              (static_cast<std::uint64_t>(month) << 10) | (static_cast<std::uint64_t>(day) << 5) |
                              static_cast<std::uint64_t>(hour);
    std::lock_guard<std::mutex> guard(lock);
    auto found = hourStarts.find(key);
    if (found != hourStarts.end())
        return found->second;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    const std::int64_t start = t == static_cast<std::time_t>(-1) ? -1 : static_cast<std::int64_t>(t);
    hourStarts.emplace(key, start);
    return start;
}

} // namespace

std::int64_t DosDateTimeToTime(std::uint32_t dosDateTime)
{
    const std::uint32_t date = dosDateTime >> 16;
    const std::int64_t start =
        HourStart(static_cast<int>((date >> 9) & 0x7F) + 1980, static_cast<int>((date >> 5) & 0x0F),
                  static_cast<int>(date & 0x1F), static_cast<int>((dosDateTime >> 11) & 0x1F));
    if (start == -1)
        return 0;
    return start + 60 * static_cast<std::int64_t>((dosDateTime >> 5) & 0x3F) + 2 * (dosDateTime & 0x1F);
}

std::int64_t LocalTimeToTime(int year, int month, int day, int hour, int minute, int second)
{
    if (year < 0 || year >= (1 << 20) || month < 0 || month > 15 || day < 0 || day > 31 || hour < 0 || hour > 31)
        return CTime(year, month, day, hour, minute, second).GetTime();
    const std::int64_t start = HourStart(year, month, day, hour);
    return start == -1 ? 0 : start + 60 * static_cast<std::int64_t>(minute) + second;
}

namespace {

// Days since 1970-01-01 to a proleptic Gregorian date (month 1..12).
void CivilFromDays(std::int64_t days, int& year, int& month, int& day)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shifted = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// The calendar fields of seconds counted from 1970 with no zone and no leap
// second, with the weekday and the day of the year (the zone's fields 0).
std::tm CalendarOf(std::int64_t seconds)
{
    static constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const std::int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    const std::int64_t inDay = seconds - days * 86400;
    int year = 0, month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = static_cast<int>(inDay / 3600);
    tm.tm_min = static_cast<int>(inDay / 60 % 60);
    tm.tm_sec = static_cast<int>(inDay % 60);
    tm.tm_wday = static_cast<int>(((days + 4) % 7 + 7) % 7); // 1970-01-01 was a Thursday
    tm.tm_yday = kDaysBeforeMonth[month - 1] + day - 1 + (leap && month > 2 ? 1 : 0);
    return tm;
}

// The local broken-down time of seconds. localtime_r takes the zone's lock
// and searches its transitions at every call, and listings convert a time
// per entry: the zone's offset is kept per UTC hour (this thread's last
// one) when it is the same at both ends of the hour and the zone counts no
// leap seconds, and the date follows from the offset by arithmetic. The
// hour is asked again after tzset() has taken another zone (its names or
// offset differ from when the hour was kept).
bool LocalBrokenDownTime(std::int64_t seconds, std::tm& out)
{
    struct HOUR
    {
        bool valid = false;
        bool steady = false; // one offset through the hour, no leap seconds
        std::int64_t start = 0;
        long offset = 0;
        int isDst = 0;
        const char* abbreviation = nullptr;
        const char* zoneNames[2] = {nullptr, nullptr};
        long zoneOffset = 0;
        int zoneDaylight = 0;
    };
    thread_local HOUR hour;
    constexpr std::int64_t kArithmeticRange = std::int64_t{1} << 40; // some 34,000 years
    if (seconds <= -kArithmeticRange || seconds >= kArithmeticRange) {
        const std::time_t t = static_cast<std::time_t>(seconds);
        return localtime_r(&t, &out) != nullptr;
    }
    const std::int64_t start = seconds - ((seconds % 3600) + 3600) % 3600;
    if (!hour.valid || hour.start != start || hour.zoneNames[0] != tzname[0] || hour.zoneNames[1] != tzname[1] ||
        hour.zoneOffset != timezone || hour.zoneDaylight != daylight) {
        hour.valid = false;
        hour.steady = false;
        hour.offset = 0;
        std::tm first{};
        std::tm last{};
        const std::time_t t = static_cast<std::time_t>(start);
        const std::time_t e = static_cast<std::time_t>(start + 3599);
        if (localtime_r(&t, &first) && localtime_r(&e, &last) && first.tm_gmtoff == last.tm_gmtoff &&
            first.tm_isdst == last.tm_isdst && first.tm_zone && last.tm_zone &&
            std::strcmp(first.tm_zone, last.tm_zone) == 0) {
            const std::tm computed = CalendarOf(start + first.tm_gmtoff);
            hour.steady = computed.tm_year == first.tm_year && computed.tm_mon == first.tm_mon &&
                          computed.tm_mday == first.tm_mday && computed.tm_hour == first.tm_hour &&
                          computed.tm_min == first.tm_min && computed.tm_sec == first.tm_sec &&
                          computed.tm_wday == first.tm_wday && computed.tm_yday == first.tm_yday;
            hour.offset = first.tm_gmtoff;
            hour.isDst = first.tm_isdst;
            hour.abbreviation = first.tm_zone;
        }
        // Read after localtime_r, which sets the zone up on its first call.
        hour.zoneNames[0] = tzname[0];
        hour.zoneNames[1] = tzname[1];
        hour.zoneOffset = timezone;
        hour.zoneDaylight = daylight;
        hour.valid = true;
        hour.start = start;
    }
    if (!hour.steady) {
        const std::time_t t = static_cast<std::time_t>(seconds);
        return localtime_r(&t, &out) != nullptr;
    }
    out = CalendarOf(seconds + hour.offset);
    out.tm_isdst = hour.isDst;
    out.tm_gmtoff = hour.offset;
    out.tm_zone = hour.abbreviation;
    return true;
}

} // namespace

std::uint32_t TimeToDosDateTime(std::int64_t seconds)
{
    constexpr std::uint32_t kMin = (0u << 25) | (1u << 21) | (1u << 16);                        // 1980-01-01 00:00:00
    constexpr std::uint32_t kMax = (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    std::tm tm{};
    if (!LocalBrokenDownTime(seconds, tm))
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
