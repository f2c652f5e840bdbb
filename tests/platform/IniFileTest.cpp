/*
 * Pins down how the ini class reads, changes and saves text. The first tests work purely in
 * memory, going from Parse through the getters and setters to ToText, so the exact text can be
 * compared. The last two load and save real files, and cover a write that fails part of the way
 * and a path that is a symbolic link. Lookups use the first matching section and key, while
 * changes must leave unrelated lines as they were.
 */
#include "platform/IniFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Starts with a UTF-8 byte-order mark and mixes both kinds of line end. It also holds a key before
// any section, a repeated key and a repeated section that differ only in case, and names outside
// ASCII.
const char* const kSample =
    "\xEF\xBB\xBF"
    "orphan=before any section\r\n"
    "[Pack]\r\n"
    "; a comment=not a key\r\n"
    "  AskBeforeUpdating =  Yes  \r\n"
    "askbeforeupdating=No\r\n"
    "Level=-1\n"
    "NoEquals\n"
    "\n"
    "[pack]\n"
    "Level=9\n"
    "Extra=from the second section\n"
    "[Ünïcode]\n"
    "Schlüssel=Wert ✓\n";

TEST(IniFile, ReadsLikeThePrivateProfileFunctions)
{
    CIniFile ini;
    ini.Parse(kSample);
    // The default "(missing)" tells an absent key from an empty one: NoEquals has no equals sign
    // but exists, so it reads as empty text.
    struct { const wchar_t* section; const wchar_t* key; const wchar_t* expected; } cases[] = {
        {L"Pack", L"AskBeforeUpdating", L"Yes"},     // blanks trimmed
        {L"PACK", L"ASKBEFOREUPDATING", L"Yes"},     // names ignore case, first key wins
        {L"Pack", L"Level", L"-1"},                  // first section wins
        {L"Pack", L"Extra", L"(missing)"},           // the second section is never read
        {L"Pack", L"; a comment", L"(missing)"},
        {L"Pack", L"NoEquals", L""},
        {L"Pack", L"orphan", L"(missing)"},
        {L"ünïcode", L"SCHLÜSSEL", L"Wert ✓"},
        {L"Missing", L"Level", L"(missing)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.GetString(c.section, c.key, L"(missing)"), CString(c.expected)) << c.section << L" " << c.key;

    // Listing names shows both sections in file order with their own spelling, even though lookups
    // stop at the first.
    EXPECT_EQ(ini.GetSectionNames(), (std::vector<CString>{L"Pack", L"pack", L"Ünïcode"}));
    EXPECT_EQ(ini.GetKeyNames(L"PACK"),
              (std::vector<CString>{L"AskBeforeUpdating", L"askbeforeupdating", L"Level", L"NoEquals"}));
    EXPECT_TRUE(ini.HasSection(L"ÜNÏCODE"));
}

TEST(IniFile, ReadsProfileIntegers)
{
    CIniFile ini;
    ini.Parse("[N]\na=12\nb=-1\nc= 7 \nd=0x1F\ne=12abc\nf=abc\ng=\nh=+5\ni=4294967295\n");
    // Reading stops at the first character that does not fit: 12abc gives 12 and abc gives 0, not
    // the default. Only an empty value or a missing key gives 42. The value 4294967295 wraps to -1
    // in 32 bits.
    struct { const wchar_t* key; int expected; } cases[] = {
        {L"a", 12}, {L"b", -1}, {L"c", 7}, {L"d", 31}, {L"e", 12}, {L"f", 0},
        {L"g", 42}, {L"h", 5}, {L"i", -1}, {L"missing", 42},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.GetInt(L"N", c.key, 42), c.expected) << c.key;
}

TEST(IniFile, ChangesKeepEverythingElse)
{
    CIniFile ini;
    ini.Parse("; header comment\n[A]\nKey=1\nUnknown=kept\n\n[B]\nx=1\n[a]\nKey=second\n");
    EXPECT_TRUE(ini.SetString(L"a", L"KEY", L"2"));      // first section, first key, name kept
    EXPECT_TRUE(ini.SetString(L"A", L"New", L"n"));      // appended before the blank separator
    EXPECT_TRUE(ini.SetString(L"C", L"k", L" spaced ")); // new section at the end
    ini.DeleteSection(L"b");
    // The blank line stays when [B] goes, because it belongs to [A] above it. New=n was put before
    // that line.
    EXPECT_EQ(ini.ToText(),
              "; header comment\n[A]\nKey=2\nUnknown=kept\nNew=n\n\n[a]\nKey=second\n[C]\nk= spaced \n");
    // The blanks are written to the text but trimmed on reading, so outer blanks do not survive a
    // round trip through GetString.
    EXPECT_EQ(ini.GetString(L"C", L"k"), CString(L"spaced"));

    ini.DeleteSection(L"A"); // every section of the name
    EXPECT_EQ(ini.ToText(), "; header comment\n[C]\nk= spaced \n");
    ini.DeleteKey(L"c", L"K");
    EXPECT_EQ(ini.ToText(), "; header comment\n[C]\n");
}

TEST(IniFile, RefusesWhatCannotBeReadBack)
{
    CIniFile ini;
    ini.Parse("[S]\nk=v\n");
    const std::string before = ini.ToText();
    // Each row would come back as something else when parsed: a line break splits the value, an
    // equals sign ends the key early, and a leading bracket, semicolon or blank changes what the
    // line means.
    struct { const wchar_t* section; const wchar_t* key; const wchar_t* value; } bad[] = {
        {L"S", L"k", L"two\nlines"}, {L"S", L"k", L"carriage\rreturn"}, {L"S", L"a=b", L"v"},
        {L"S", L"", L"v"}, {L"S", L"[k", L"v"}, {L"S", L";k", L"v"}, {L"S", L" k", L"v"},
        {L"", L"k", L"v"}, {L"a]b", L"k", L"v"}, {L"a\nb", L"k", L"v"},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(ini.SetString(b.section, b.key, b.value)) << b.section << L"/" << b.key;
        EXPECT_FALSE(ini.GetLastError().IsEmpty());
    }
    EXPECT_EQ(ini.ToText(), before);
    // No length limit.
    CString longValue(L'x', 100000);
    EXPECT_TRUE(ini.SetString(L"S", L"long", longValue));
    EXPECT_EQ(ini.GetString(L"S", L"long"), longValue);
}

TEST(IniFile, SavesAtomicallyAndReportsFailures)
{
    CScratchFolder scratch;
    CString path = scratch / L"options.ini";
    scratch.WriteFile(L"options.ini", "[Keep]\nunknown=1\n");
    ::chmod(path.ToUtf8().c_str(), 0640);

    CIniFile ini(path);
    ASSERT_TRUE(ini.Load());
    ASSERT_TRUE(ini.SetString(L"New", L"Name", L"Wert ✓"));
    ASSERT_TRUE(ini.Save()) << ini.GetLastError().ToUtf8();
    EXPECT_EQ(CScratchFolder::ReadFile(path), "[Keep]\nunknown=1\n[New]\nName=Wert ✓\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.ToUtf8().c_str(), &st), 0);
    // A newly made file would not have this mode by itself, so the save has to carry it over from
    // the old one.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A write that fails half-way (file size limit) leaves the old file and no temporary file.
    const std::string good = CScratchFolder::ReadFile(path);
    ASSERT_TRUE(ini.SetString(L"New", L"Big", CString(L'y', 200000)));
    // By default SIGXFSZ ends the process. When it is ignored, the write past the limit fails with
    // an error that Save can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Only the soft limit is lowered, so the old one can be set again without special rights. The
    // new value of 200000 characters is far over 4096 bytes.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, so that the limit and the signal handler are back in
    // place before anything else writes.
    bool saved = ini.Save();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(ini.GetLastError().IsEmpty());
    EXPECT_EQ(CScratchFolder::ReadFile(path), good);
    std::string listing;
    // The -A option lists names with a leading dot too, so a hidden temporary file would show up.
    RunCommand({"ls", "-A", scratch.Path().ToUtf8()}, &listing);
    EXPECT_EQ(listing, "options.ini\n");

    // A folder that does not exist.
    CIniFile nowhere(scratch / L"missing/options.ini");
    EXPECT_TRUE(nowhere.Load()); // a missing file is an empty ini
    ASSERT_TRUE(nowhere.SetString(L"S", L"k", L"v"));
    EXPECT_FALSE(nowhere.Save());
    EXPECT_NE(nowhere.GetLastError().Find(L"missing/options.ini"), -1);
}

TEST(IniFile, SavesThroughASymbolicLink)
{
    CScratchFolder scratch;
    CString real = scratch.WriteFile(L"real.ini", "[S]\nk=1\n");
    CString link = scratch / L"link.ini";
    ASSERT_EQ(::symlink(real.ToUtf8().c_str(), link.ToUtf8().c_str()), 0);
    CIniFile ini(link);
    ASSERT_TRUE(ini.Load());
    ASSERT_TRUE(ini.SetString(L"S", L"k", L"2"));
    ASSERT_TRUE(ini.Save());
    struct stat st {};
    // lstat looks at the link itself: a save that renamed its new file over the link's path would
    // leave a regular file here.
    ASSERT_EQ(::lstat(link.ToUtf8().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(CScratchFolder::ReadFile(real), "[S]\nk=2\n");
}

} // namespace
