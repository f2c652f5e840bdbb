#include "platform/CString.h"
#include "platform/CodePage.h"
#include "platform/CTime.h"
#include "platform/Collections.h"
#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <cwchar>

TEST(CStringTest, SubstringsAndSearchesStayInRange)
{
    CString s(L"archive/folder/file.txt");
    EXPECT_EQ(s.Left(7), L"archive");
    EXPECT_EQ(s.Right(3), L"txt");
    EXPECT_EQ(s.Mid(8, 6), L"folder");
    EXPECT_EQ(s.Mid(100), L"");
    EXPECT_EQ(s.Left(-1), L"");
    EXPECT_EQ(s.Right(1000), s);
    EXPECT_EQ(s.Find(L'/'), 7);
    EXPECT_EQ(s.Find(L'/', 8), 14);
    EXPECT_EQ(s.Find(L"file"), 15);
    EXPECT_EQ(s.Find(L'/', 500), -1);
    EXPECT_EQ(s.ReverseFind(L'.'), 19);
    EXPECT_EQ(s.GetAt(1000), L'\0');

    CString t(L"  \tpadded text \r\n");
    EXPECT_EQ(CString(t).Trim(), L"padded text");
    EXPECT_EQ(CString(L"\"quoted\"").Trim(L'"'), L"quoted");
    EXPECT_EQ(CString(L"xxabcxx").TrimLeft(L"x"), L"abcxx");

    CString r(L"a\\b\\c");
    EXPECT_EQ(r.Replace(L'\\', L'/'), 2);
    EXPECT_EQ(r, L"a/b/c");
    CString r2(L"one two one");
    EXPECT_EQ(r2.Replace(L"one", L"three"), 2);
    EXPECT_EQ(r2, L"three two three");

    int pos = 0;
    CString list(L"zip,,cab,7z");
    EXPECT_EQ(list.Tokenize(L",", pos), L"zip");
    EXPECT_EQ(list.Tokenize(L",", pos), L"cab");
    EXPECT_EQ(list.Tokenize(L",", pos), L"7z");
    EXPECT_EQ(list.Tokenize(L",", pos), L"");
    EXPECT_EQ(pos, -1);
}

TEST(CStringTest, CaseMappingCoversMoreThanAscii)
{
    EXPECT_EQ(CString(L"größe.zip").MakeUpper(), L"GRÖßE.ZIP");
    EXPECT_EQ(CString(L"ÄBC").MakeLower(), L"äbc");
    EXPECT_EQ(CString(L"Docs").CompareNoCase(L"dOCS"), 0);
    EXPECT_LT(CString(L"abc").CompareNoCase(L"ABD"), 0);
    EXPECT_GT(CString(L"abcd").CompareNoCase(L"ABC"), 0);
    EXPECT_LT(CString(L"ab").CompareNoCase(L"ABC"), 0);
}

struct FormatCase
{
    const wchar_t* expected;
    CString actual;
};

TEST(CStringTest, FormatTakesMsvcStyleSpecs)
{
    auto fmt = [](const wchar_t* f, auto... args) {
        CString s;
        s.Format(f, args...);
        return s;
    };
    const FormatCase cases[] = {
        {L"Files - 12, Size - 34 bytes", fmt(L"Files - %s, Size - %s bytes", CString(L"12"), L"34")},
        {L"18446744073709551615", fmt(L"%I64u", UINT64_MAX)},
        {L"-5", fmt(L"%I64d", static_cast<std::int64_t>(-5))},
        {L"CRC - 0000abcd", fmt(L"CRC - %08x", 0xABCDu)},
        {L"Ratio - 42%", fmt(L"Ratio - %d%%", 42)},
        {L"1:02:05", fmt(L"%d:%02d:%02d", 1, 2, 5)},
        {L"narrow ü", fmt(L"%S %hs", "narrow", "ü")},
        {L"[  ab][ab  ][a]", fmt(L"[%4s][%-4s][%.1s]", L"ab", L"ab", L"ab")},
        {L"x", fmt(L"%c", L'x')},
        {L"3.50", fmt(L"%.2f", 3.5)},
        {L"[   7]", fmt(L"[%*d]", 4, 7)},
        {L"missing: ", fmt(L"missing: %s")},
        {L"4294967295", fmt(L"%u", -1)},
        {L"text as number: abc", fmt(L"text as number: %d", L"abc")},
        {L"[  -42][7   ][+3]", fmt(L"[%5d][%-4u][%+d]", -42, 7u, 3)},
        {L"-9223372036854775808 -2147483648", fmt(L"%I64d %d", INT64_MIN, INT64_C(2147483648))},
        {L"-1 65535", fmt(L"%hd %hu", 65535, -1)},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(c.actual, c.expected);

    CString appended(L"a");
    appended.AppendFormat(L"-%d", 2);
    EXPECT_EQ(appended, L"a-2");
}

TEST(CStringTest, Utf8RoundTripKeepsInvalidBytes)
{
    const std::string names[] = {
        "plain.txt",
        "\xc3\xa4rger.txt",             // valid UTF-8
        "\xe4rger.txt",                 // Latin-1 byte, not UTF-8
        "\xc0\xaf overlong",            // overlong "/"
        "\xed\xa0\x80 surrogate",       // encoded surrogate
        "cut \xe2\x82",                 // truncated sequence
        std::string("\xff\xfe\x80", 3), // stray bytes
    };
    CString reused(L"an earlier, longer text in the same storage");
    for (const std::string& n : names) {
        CString wide = CString::FromUtf8(n);
        EXPECT_EQ(wide.ToUtf8(), n);
        EXPECT_EQ(reused.AssignUtf8(n), IsValidUtf8(n)) << n;
        EXPECT_EQ(reused, wide) << n;
    }
    EXPECT_EQ(CString::FromUtf8("\xc3\xa4").GetLength(), 1);
    EXPECT_TRUE(IsValidUtf8("\xc3\xa4rger"));
    EXPECT_FALSE(IsValidUtf8("\xe4rger"));
    EXPECT_FALSE(IsValidUtf8("\xc0\xaf"));
}

TEST(CStringTest, CodePagesDecodeAndEncode)
{
    // 0x84 is "ä" in CP437 and "„" in CP1252; 0x80 is "Ç" and "€".
    EXPECT_EQ(DecodeCodePage("\x84\x80", CP_OEM437), L"äÇ");
    EXPECT_EQ(DecodeCodePage("\x84\x80", CP_ANSI1252), L"„€");
    std::string bytes;
    EXPECT_TRUE(EncodeCodePage(L"äÇ", CP_OEM437, bytes));
    EXPECT_EQ(bytes, "\x84\x80");
    EXPECT_TRUE(EncodeCodePage(L"€", CP_ANSI1252, bytes));
    EXPECT_EQ(bytes, "\x80");
    EXPECT_FALSE(EncodeCodePage(L"日本", CP_OEM437, bytes));
    EXPECT_EQ(bytes, "??");
}

TEST(CTimeTest, DosDateTimeConvertsAndClamps)
{
    // TZ=UTC in the test environment.
    CTime t(2021, 3, 14, 15, 9, 26);
    std::uint32_t dos = TimeToDosDateTime(t.GetTime());
    EXPECT_EQ(dos >> 16, (41u << 9) | (3u << 5) | 14u);
    EXPECT_EQ(dos & 0xFFFF, (15u << 11) | (9u << 5) | 13u);
    EXPECT_EQ(DosDateTimeToTime(dos), t.GetTime());

    EXPECT_EQ(TimeToDosDateTime(0), (1u << 21) | (1u << 16)); // 1970 -> 1980-01-01
    EXPECT_EQ(TimeToDosDateTime(-100000), (1u << 21) | (1u << 16));
    EXPECT_EQ(TimeToDosDateTime(INT64_C(9000000000)) >> 25, 127u); // past 2107 clamps

    CTime bad(2021, 13, 45, 99, 99, 99);
    EXPECT_GE(bad.GetYear(), 1970); // never throws or asserts
    EXPECT_EQ(CTime(INT64_C(3600)).FormatGmt(L"%H:%M"), L"01:00");
    EXPECT_EQ(CTime(0).Format(L""), L"");
}

// In a zone with daylight saving every DOS time converts as mktime with
// tm_isdst -1 converts it: summer and winter dates, the hour that does not
// exist in spring, the hour that comes twice in autumn, and fields out of
// range; other local calendar times too. Run in a child process, which
// reads its own zone once.
TEST(CTimeTest, DosDateTimeDecidesDaylightSavingPerDate)
{
    auto dos = [](unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second) {
        return ((year - 1980) << 25) | (month << 21) | (day << 16) | (hour << 11) | (minute << 5) | (second / 2);
    };
    auto check = [&] {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
        const std::uint32_t cases[] = {
            dos(2021, 1, 15, 12, 0, 0),  dos(2021, 7, 15, 12, 0, 0),   dos(2021, 3, 28, 1, 59, 58),
            dos(2021, 3, 28, 2, 30, 0),  dos(2021, 3, 28, 3, 0, 0),    dos(2021, 10, 31, 2, 30, 0),
            dos(2021, 10, 31, 3, 15, 4), dos(1980, 1, 1, 0, 0, 0),     dos(2107, 12, 31, 23, 59, 58),
            dos(2021, 2, 31, 25, 63, 62), dos(2021, 7, 15, 12, 7, 44), dos(2021, 1, 15, 12, 7, 44)};
        int bad = 0;
        for (std::uint32_t value : cases) {
            std::tm tm = DosDateTimeToTm(value);
            const std::int64_t expected = static_cast<std::int64_t>(std::mktime(&tm));
            if (DosDateTimeToTime(value) != expected)
                ++bad;
        }
        // Winter noon is 11:00 UTC, summer noon 10:00 UTC.
        if (DosDateTimeToTime(cases[0]) % 86400 != 11 * 3600 || DosDateTimeToTime(cases[1]) % 86400 != 10 * 3600)
            ++bad;
        // Other calendar times (disc images' years 1970..2155 among them) take
        // the same way. (Where an hour comes twice, mktime's answer depends on
        // its calls before; the DOS cases above meet that hour first.)
        const int calendar[][6] = {{1970, 1, 1, 0, 0, 0},    {1975, 6, 30, 23, 59, 59}, {2021, 3, 28, 2, 30, 0},
                                   {2021, 10, 31, 3, 30, 0}, {2021, 7, 15, 12, 7, 45},  {2155, 12, 31, 23, 59, 59},
                                   {2021, 2, 30, 10, 0, 0},  {2021, 7, 15, 12, 61, 70}};
        for (const auto& c : calendar) {
            std::tm tm{};
            tm.tm_year = c[0] - 1900;
            tm.tm_mon = c[1] - 1;
            tm.tm_mday = c[2];
            tm.tm_hour = c[3];
            tm.tm_min = c[4];
            tm.tm_sec = c[5];
            tm.tm_isdst = -1;
            if (LocalTimeToTime(c[0], c[1], c[2], c[3], c[4], c[5]) != static_cast<std::int64_t>(std::mktime(&tm)))
                bad += 100;
        }
        std::exit(bad);
    };
    EXPECT_EXIT(check(), testing::ExitedWithCode(0), "");
}

// Times convert to DOS as localtime_r converts them, in zones with daylight
// saving, with offsets of half hours, with a half-hour shift and with leap
// seconds, at and around their changes; a zone that tzset() takes later in
// the process is honoured. Run in a child process, which owns its zone.
TEST(CTimeTest, DosDateTimeFromTimeFollowsTheZone)
{
    auto check = [] {
        auto expected = [](std::int64_t seconds) {
            const std::time_t t = static_cast<std::time_t>(seconds);
            std::tm tm{};
            localtime_r(&t, &tm);
            if (tm.tm_year < 80)
                return (1u << 21) | (1u << 16);
            return (static_cast<std::uint32_t>(tm.tm_year - 80) << 25) |
                   (static_cast<std::uint32_t>(tm.tm_mon + 1) << 21) | (static_cast<std::uint32_t>(tm.tm_mday) << 16) |
                   (static_cast<std::uint32_t>(tm.tm_hour) << 11) | (static_cast<std::uint32_t>(tm.tm_min) << 5) |
                   static_cast<std::uint32_t>(tm.tm_sec / 2);
        };
        // Around changes of 2021 (UTC): Europe's spring and autumn, Lord
        // Howe's half-hour shifts, and the leap second ending 2016.
        const std::int64_t changes[] = {1616893200, 1635642000, 1617463800, 1633188600, 1483228800, 946684800};
        const char* zones[] = {"UTC", "Europe/Berlin", "Asia/Kolkata", "America/St_Johns", "Australia/Lord_Howe",
                               "right/UTC", "Europe/Berlin"};
        int bad = 0;
        for (const char* zone : zones) {
            setenv("TZ", zone, 1);
            tzset();
            // The hour the zone before ended in comes first.
            bad += TimeToDosDateTime(changes[5] + 3) != expected(changes[5] + 3);
            for (const std::int64_t change : changes) {
                for (std::int64_t step = -7300; step <= 7300; step += 97) {
                    bad += TimeToDosDateTime(change + step) != expected(change + step);
                    // Every field of the local time, the zone's among them.
                    const std::time_t t = static_cast<std::time_t>(change + step);
                    std::tm tm{};
                    localtime_r(&t, &tm);
                    wchar_t direct[96];
                    const wchar_t* format = L"%Y-%m-%d %H:%M:%S %a %j %Z %z";
                    const std::size_t n = std::wcsftime(direct, 96, format, &tm);
                    bad += CTime(change + step).Format(format) != CString(direct, static_cast<int>(n));
                }
                for (std::int64_t step = -3; step <= 3; ++step)
                    bad += TimeToDosDateTime(change + step) != expected(change + step);
            }
        }
        std::exit(bad > 255 ? 255 : bad);
    };
    EXPECT_EXIT(check(), testing::ExitedWithCode(0), "");
}

// Recent texts are given again only for the same time and format.
TEST(CTimeTest, FormattedTimesMatchTheirTimes)
{
    int bad = 0;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 300; ++i) {
            std::tm tm = DosDateTimeToTm(((41u + i % 3) << 25) | (3u << 21) | ((1u + i % 28) << 16) |
                                         (static_cast<std::uint32_t>(i % 24) << 11) | static_cast<std::uint32_t>(i % 30));
            const wchar_t* format = i % 2 ? L"%Y-%m-%d %H:%M:%S" : L"%d.%m.%Y %H.%M.%S";
            wchar_t direct[64];
            const std::size_t n = std::wcsftime(direct, 64, format, &tm);
            bad += FormatTimeInUserLocale(tm, format) != CString(direct, static_cast<int>(n));
        }
    }
    EXPECT_EQ(bad, 0);
}

TEST(CollectionsTest, ArrayAndMapIgnoreBadIndexes)
{
    CStringArray a;
    a.Add(L"one");
    a.Add(L"two");
    a.InsertAt(1, L"between");
    EXPECT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a.GetAt(1), L"between");
    EXPECT_EQ(a.GetAt(7), L"");
    a.RemoveAt(5);
    a.RemoveAt(0, 10);
    EXPECT_TRUE(a.IsEmpty());

    CMapStringToString m;
    m.SetAt(L"ZIP", L"1,6");
    CString value;
    EXPECT_TRUE(m.Lookup(L"ZIP", value));
    EXPECT_EQ(value, L"1,6");
    EXPECT_FALSE(m.Lookup(L"zip", value));
    EXPECT_TRUE(m.RemoveKey(L"ZIP"));
    EXPECT_EQ(m.GetCount(), 0);
}
