/*
 * Runs the 7z reader over archives that the 7z program makes from scratch folders, and checks its
 * answers against 7z's own listing or values worked out by hand. The fixture writes a sample tree
 * for each test and Make packs it; tests that need exact sizes or times build a smaller folder
 * themselves. A test then opens the archive and walks it, looks up names or asks for the
 * information texts. The walk calls FindFile once and then FindNextFileW before each read, because
 * the records come from the reader's current entry.
 */
#include "SevenZipListing.h"

#include "platform/CTime.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"
#include "veskzipadd/veskzipadd.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <map>
#include <sys/stat.h>

namespace {

// The reader with its protected lookup opened up for the tests.
class CTestUnpacker : public C7zUnpacker
{
public:
    using C7zUnpacker::LocateFile;
};

// A folder of sample files and the archives 7z makes of them.
class SevenZipReaderTest : public ::testing::Test
{
protected:
    // Covers the cases that are easy to get wrong: "docs2" and "docsold" start like "docs" without
    // lying below it, and there are an empty file, a name without extension, one with two dots and
    // a read-only file. A new file or folder here changes the count checked in ExpectListsLike7z.
    void SetUp() override
    {
        m_folder.WriteFile(L"src/docs/a.txt", "hello, archive\n");
        m_folder.WriteFile(L"src/docs/old/notes.md", std::string(3000, 'n'));
        m_folder.WriteFile(L"src/docs2/b.dat", RandomBytes(5000, 7));
        m_folder.WriteFile(L"src/docsold/c.tar.gz", "not really");
        m_folder.WriteFile(L"src/empty.bin", "");
        m_folder.WriteFile(L"src/noext", "x");
        m_folder.WriteFile(L"src/code.bin", Code());
        CString readOnly = m_folder.WriteFile(L"src/readonly.txt", "locked");
        ::chmod(readOnly.ToUtf8().c_str(), 0444);
    }

    // Something x86-like for the branch filters: call and jump opcodes.
    static std::string Code()
    {
        std::string code = RandomBytes(20000, 3);
        // 0xE8 is the x86 near call, which has a four-byte operand. The bound i + 5 < size leaves
        // room for the operand after the last opcode.
        for (std::size_t i = 0; i + 5 < code.size(); i += 37)
            code[i] = static_cast<char>(0xE8);
        return code;
    }

    // 7z a in src with the switches; the archive's path.
    CString Make(const std::string& name, std::vector<std::string> switches,
                 std::vector<std::string> inputs = {"docs", "docs2", "docsold", "empty.bin", "noext", "code.bin",
                                                    "readonly.txt"})
    {
        // The inputs are relative to src, so stored paths start at "docs" and not at the scratch
        // folder. A failed run is reported with 7z's output, but the path is still returned, and
        // the caller's OpenArchive then fails too.
        std::vector<std::string> argv = {"7z", "a", "-bd", "-y"};
        argv.insert(argv.end(), switches.begin(), switches.end());
        const CString archive = m_folder / CString::FromUtf8(name);
        argv.push_back(archive.ToUtf8());
        argv.insert(argv.end(), inputs.begin(), inputs.end());
        std::string output;
        EXPECT_EQ(RunCommandIn(m_folder / L"src", argv, &output), 0) << output;
        return archive;
    }

    static void ExpectListsLike7z(C7zUnpacker& reader, const CString& archive, const std::string& password = {})
    {
        std::vector<LISTEDENTRY> expected;
        ASSERT_TRUE(ListWith7z(archive, expected, password));
        // The fixed count keeps two equally short lists from passing as equal. An ASSERT ends only
        // this helper, and the calling test goes on. The vectors compare element by element, so
        // the reader must also keep the order in which 7z lists.
        ASSERT_EQ(expected.size(), 12u); // 4 folders and 8 files
        EXPECT_EQ(ListWithReader(reader), expected);
    }

    CScratchFolder m_folder;
    CScopedHost m_host;
};

} // namespace

TEST_F(SevenZipReaderTest, RecordsEqualWhat7zListsForEveryKindOfArchive)
{
    // The BCJ2 row wires a filter with several output streams: -mb0:1 feeds its main stream to
    // coder 1, -mb0s1:2 and -mb0s2:3 feed two side streams to coders 2 and 3. That gives a folder
    // whose coders form a graph and not a chain.
    struct Case
    {
        const char* name;
        std::vector<std::string> switches;
        // -p without -mhe=on encrypts the file data but leaves the headers readable, so the reader
        // can open and list this archive with no password.
        std::string password; // for 7z l
    } cases[] = {
        {"plain.7z", {}, ""},
        {"lzma2.7z", {"-m0=LZMA2", "-mx=9"}, ""},
        {"lzma.7z", {"-m0=LZMA", "-ms=off"}, ""},
        {"ppmd.7z", {"-m0=PPMd"}, ""},
        {"bcj2.7z", {"-m0=BCJ2", "-m1=LZMA", "-m2=LZMA", "-m3=LZMA", "-mb0:1", "-mb0s1:2", "-mb0s2:3"}, ""},
        {"stored.7z", {"-mx=0"}, ""},
        {"password.7z", {"-psecret"}, "secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CString archive = Make(c.name, c.switches);
        C7zUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(archive)) << reader.GetDetailedErrorMessage().ToUtf8();
        ExpectListsLike7z(reader, archive, c.password);
        // Listing an archive whose data alone is encrypted asks nothing.
        EXPECT_TRUE(m_host.host.asked.empty());
        EXPECT_EQ(reader.m_bPasswordEntered, 0);
    }
}

TEST_F(SevenZipReaderTest, RecordsCarryNamePartsAndFolderFlags)
{
    const CString archive = Make("t.7z", {});
    C7zUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(archive));
    std::map<std::string, SEVENZIPFILEFULLINFO> byPath;
    bool more = reader.FindFile();
    // FindNextFileW makes the next entry current and returns whether another one follows it. The
    // last entry therefore comes with false and must still be read: three entries give true, true,
    // false and three passes of the body.
    while (more) {
        more = reader.FindNextFileW();
        SEVENZIPFILEFULLINFO full;
        SEVENZIPFILESHORTINFO brief;
        ASSERT_TRUE(reader.GetFileFullInfo(full));
        ASSERT_TRUE(reader.GetFileShortInfo(brief));
        EXPECT_EQ(brief.strPath, full.strPath);
        EXPECT_EQ(brief.strFileName, full.strFileName);
        EXPECT_EQ(brief.bInFolder, full.bInFolder);
        EXPECT_EQ(brief.bIsFolder, full.bIsFolder);
        byPath[full.strPath.ToUtf8()] = full;
    }
    // The two flags exclude each other: a top-level folder such as "docs" has bIsFolder, a nested
    // one such as "docs/old" has bInFolder. Code that looks for folders must test both.
    const auto& top = byPath.at("docs");
    EXPECT_EQ(top.bIsFolder, 1);
    EXPECT_EQ(top.bInFolder, 0);
    EXPECT_TRUE(top.strFileName.IsEmpty() && top.strTitle.IsEmpty() && top.strExtension.IsEmpty());
    const auto& nested = byPath.at("docs/old");
    EXPECT_EQ(nested.bIsFolder, 0);
    EXPECT_EQ(nested.bInFolder, 1);
    EXPECT_TRUE(nested.strFileName.IsEmpty());

    // Title and extension part at the last dot, and the extension is kept without it. With no dot
    // the title is the whole name.
    struct Names
    {
        const char* path;
        const wchar_t* fileName;
        const wchar_t* title;
        const wchar_t* extension;
    } names[] = {
        {"docsold/c.tar.gz", L"c.tar.gz", L"c.tar", L"gz"},
        {"docs/old/notes.md", L"notes.md", L"notes", L"md"},
        {"noext", L"noext", L"noext", L""},
    };
    for (const Names& n : names) {
        SCOPED_TRACE(n.path);
        const auto& r = byPath.at(n.path);
        EXPECT_EQ(r.strFileName, n.fileName);
        EXPECT_EQ(r.strTitle, n.title);
        EXPECT_EQ(r.strExtension, n.extension);
        EXPECT_EQ(r.bInFolder, 0); // a file has neither flag
        EXPECT_EQ(r.bIsFolder, 0);
    }
    // The modification time as a local DOS date and time.
    const auto& a = byPath.at("docs/a.txt");
    // The file was written moments ago, so the expected time has to come from the file system.
    struct stat st{};
    ASSERT_EQ(::stat((m_folder / L"src/docs/a.txt").ToUtf8().c_str(), &st), 0);
    EXPECT_EQ(a.dwDosDateTime, TimeToDosDateTime(st.st_mtime));
    EXPECT_EQ(a.qwSize, 15u);
}

TEST_F(SevenZipReaderTest, WalkOfEmptyAndSingleEntryArchives)
{
    CScratchFolder empty;
    const CString emptyArchive = empty / L"e.7z";
    // The pattern -x!* excludes every input, which leaves an archive without entries.
    ASSERT_EQ(RunCommandIn(empty.Path(), {"7z", "a", "-bd", "e.7z", "-x!*", "."}), 0);
    C7zUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(emptyArchive)) << reader.GetDetailedErrorMessage().ToUtf8();
    EXPECT_FALSE(reader.FindFile());
    SEVENZIPFILESHORTINFO r;
    EXPECT_FALSE(reader.GetFileShortInfo(r));
    EXPECT_EQ(reader.GetArchiveOutputInfo(), L"Files - 0, Folders - 0, Size - 0 bytes, Packed - 0 bytes, Ratio - 0%");

    // Opening again closes the first archive.
    ASSERT_TRUE(reader.OpenArchive(Make("one.7z", {}, {"noext"})));
    // FindFile already reports true for the single entry, while the step that makes it current
    // reports false.
    ASSERT_TRUE(reader.FindFile());
    EXPECT_FALSE(reader.FindNextFileW()); // the last entry ...
    ASSERT_TRUE(reader.GetFileShortInfo(r)); // ... is current and readable
    EXPECT_EQ(r.strPath, L"noext");
    EXPECT_FALSE(reader.FindNextFileW());
    EXPECT_FALSE(reader.GetFileShortInfo(r)); // nothing current past the end
    // r still held "noext" from the successful read, so the empty path shows that a failed read
    // clears the record.
    EXPECT_TRUE(r.strPath.IsEmpty());

    // The walk's current entry extracts under a name of the caller's.
    CScratchFolder target;
    // FindFile starts the walk afresh after it has run past the end. The result of the next step
    // is ignored, since it is false for a last entry.
    ASSERT_TRUE(reader.FindFile());
    reader.FindNextFileW();
    EXPECT_TRUE(reader.UnpackCurrentFile(L"copy", target.Path())) << reader.GetDetailedErrorMessage().ToUtf8();
    EXPECT_EQ(CScratchFolder::ReadFile(target / L"copy"), "x");
    // The name would climb out of the target folder, so it is refused with a fixed error text.
    EXPECT_FALSE(reader.UnpackCurrentFile(L"../up", target.Path()));
    EXPECT_EQ(reader.GetDetailedErrorMessage(), C7zUnpacker::kErrorUnsafeName);

    EXPECT_TRUE(reader.CloseArchive());
    EXPECT_FALSE(reader.CloseArchive());
    EXPECT_FALSE(reader.FindFile());
    EXPECT_FALSE(reader.GetFileShortInfo(r));
    EXPECT_EQ(reader.GetDetailedErrorMessage(), L"(No archive is open.)");
}

TEST_F(SevenZipReaderTest, FolderTestAndLookup)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> inputs;
        // True needs a folder entry at "docs" or below it. The entry "docs/old" is enough, but the
        // file "docs/a.txt" alone is not, and "docsold" only shares the first letters.
        bool docsIsFolder;
    } cases[] = {
        {"folder entry docs", {"docs"}, true},
        {"only docs/old as a folder entry", {"docs/old"}, true},
        {"only docsold", {"docsold"}, false},
        {"only a file below docs", {"docs/a.txt"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The loop variable is a reference into the array, so &c - cases is the index and the
        // archives are f0.7z to f3.7z.
        const CString archive = Make(std::string("f") + std::to_string(&c - cases) + ".7z", {}, c.inputs);
        C7zUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(archive));
        EXPECT_EQ(reader.IsFolder(L"docs"), c.docsIsFolder);
        EXPECT_FALSE(reader.IsFolder(L"Docs")); // case counts
    }

    CTestUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(Make("t.7z", {})));
    // A successful LocateFile leaves the found entry current, so the record can be read without a
    // walk. Its path has the archive's spelling, not the caller's.
    ASSERT_TRUE(reader.LocateFile(L"DOCS/A.TXT")); // case does not count
    SEVENZIPFILESHORTINFO r;
    ASSERT_TRUE(reader.GetFileShortInfo(r));
    EXPECT_EQ(r.strPath, L"docs/a.txt");
    EXPECT_FALSE(reader.LocateFile(L"docs/missing.txt"));
}

// Names beyond U+FFFF (surrogate pairs inside the library) in the folder
// test, the lookup and the information texts, beside plain names.
TEST_F(SevenZipReaderTest, NamesBeyondTheBasicPlaneInLookupsAndTexts)
{
    CScratchFolder folder;
    folder.WriteFile(L"d\U0001F44B/\U0001F30E.txt", "globe");
    folder.WriteFile(L"d\U0001F44B/sub/x.txt", "x");
    folder.WriteFile(L"plain.txt", "plain");
    ASSERT_EQ(RunCommandIn(folder.Path(), {"7z", "a", "-bd", "n.7z", "d\U0001F44B", "plain.txt"}), 0);
    CTestUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(folder / L"n.7z"));
    EXPECT_TRUE(reader.IsFolder(L"d\U0001F44B"));
    EXPECT_FALSE(reader.IsFolder(L"d"));
    ASSERT_TRUE(reader.LocateFile(L"D\U0001F44B/\U0001F30E.TXT"));
    SEVENZIPFILEFULLINFO record;
    ASSERT_TRUE(reader.GetFileFullInfo(record));
    EXPECT_EQ(record.strPath, L"d\U0001F44B/\U0001F30E.txt");
    EXPECT_EQ(record.strFileName, L"\U0001F30E.txt");
    // Find returning 0 means the text begins this way; the packed size after it depends on the
    // compressor. The sums are 5 + 1 = 6 bytes below the folder and 5 more for plain.txt, 11 in
    // all.
    EXPECT_EQ(reader.GetFolderOutputInfo(L"d\U0001F44B").Find(L"Files - 2, Folders - 1, Size - 6 bytes"), 0);
    EXPECT_EQ(reader.GetArchiveOutputInfo().Find(L"Files - 3, Folders - 2, Size - 11 bytes"), 0);
    EXPECT_NE(reader.GetFileOutputInfo(L"plain.txt").Find(L"Size - 5 bytes"), -1);
}

TEST_F(SevenZipReaderTest, InformationTexts)
{
    CScratchFolder folder;
    folder.WriteFile(L"a/x.txt", std::string(1000, 'a'));
    folder.WriteFile(L"a/b/c/y.txt", std::string(3000, 'b'));
    folder.WriteFile(L"a/b/c/d/z.txt", "");
    folder.WriteFile(L"a/e/w.txt", "w");
    folder.WriteFile(L"top.txt", "top");
    ::mkdir((folder / L"a/empty").ToUtf8().c_str(), 0755);
    // With solid mode off each file is compressed by itself, so each has its own packed size and
    // the sum below "a" has a meaning.
    ASSERT_EQ(RunCommandIn(folder.Path(), {"7z", "a", "-bd", "-ms=off", "i.7z", "a", "top.txt"}), 0);
    C7zUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(folder / L"i.7z"));

    std::vector<LISTEDENTRY> listed;
    ASSERT_TRUE(ListWith7z(folder / L"i.7z", listed));
    std::uint64_t packedAll = 0, packedBelowA = 0;
    for (const LISTEDENTRY& e : listed) {
        packedAll += e.packed;
        // The slash leaves out both the entry "a" itself and "top.txt".
        if (e.path.starts_with("a/"))
            packedBelowA += e.packed;
    }
    // Sizes are 1000 + 3000 + 0 + 1 + 3 = 4004, with a space between thousands. The six folders
    // are a, a/b, a/b/c, a/b/c/d, a/e and a/empty. Packed sizes vary with the compressor, so they
    // come from 7z's listing.
    CString expected;
    expected.Format(L"Files - 5, Folders - 6, Size - 4 004 bytes, Packed - %s bytes, Ratio - %d%%",
                    FormatOfNumber64(packedAll), CalcRatio(packedAll, 4004));
    EXPECT_EQ(reader.GetArchiveOutputInfo(), expected);
    // Below a: b, b/c, b/c/d, e and empty; a's own entry does not count.
    expected.Format(L"Files - 4, Folders - 5, Size - 4 001 bytes, Packed - %s bytes, Ratio - %d%%",
                    FormatOfNumber64(packedBelowA), CalcRatio(packedBelowA, 4001));
    EXPECT_EQ(reader.GetFolderOutputInfo(L"a"), expected);
    // This folder holds one empty file, so both sums are 0 and the ratio must still come out as
    // 0%.
    EXPECT_EQ(reader.GetFolderOutputInfo(L"a/b/c/d"),
              L"Files - 1, Folders - 0, Size - 0 bytes, Packed - 0 bytes, Ratio - 0%");

    SEVENZIPFILEFULLINFO x;
    for (const LISTEDENTRY& e : listed) {
        if (e.path == "a/x.txt") {
            CString text;
            text.Format(L"Modified - %s, Size - 1 000 bytes, Packed - %s bytes, Ratio - %d%%, CRC - %08x",
                        FormatTimeInUserLocale(DosDateTimeToTm(e.dosDateTime), L"%x %X"),
                        FormatOfNumber64(e.packed), CalcRatio(e.packed, 1000), e.crc);
            EXPECT_EQ(reader.GetFileOutputInfo(L"a/x.txt"), text);
        }
    }
    // A zero-byte file: ratio 0.
    EXPECT_NE(reader.GetFileOutputInfo(L"a/b/c/d/z.txt").Find(L"Size - 0 bytes, Packed - 0 bytes, Ratio - 0%, CRC - 00000000"), -1);
    EXPECT_TRUE(reader.GetFileOutputInfo(L"a/nothing").IsEmpty());
}

TEST_F(SevenZipReaderTest, TimesAreLocalDosTimesClampedTo1980Through2107)
{
    CScratchFolder folder;
    // A DOS value packs year minus 1980 from bit 25, month from 21, day from 16, hour from 11,
    // minute from 5 and half the seconds from 0. The year has seven bits, so 2200 becomes the last
    // moment that fits, 2107-12-31 23:59:58, and 1970 becomes 1980-01-01 00:00:00.
    struct Case
    {
        const char* name;
        std::int64_t seconds; // modification time, UTC
        std::uint32_t dos;    // expected in the zone below (UTC+9)
    } cases[] = {
        // 2021-06-30 20:30:07 UTC is 2021-07-01 05:30:06 (even seconds) at UTC+9.
        {"summer.txt", 1625085007, (41u << 25) | (7u << 21) | (1u << 16) | (5u << 11) | (30u << 5) | 3u},
        {"old.txt", 86400, (0u << 25) | (1u << 21) | (1u << 16)},                                      // 1970
        {"far.txt", 7258118400, (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u}, // 2200
    };
    std::vector<std::string> inputs;
    for (const Case& c : cases) {
        const CString path = folder.WriteFile(CString::FromUtf8(c.name), c.name);
        // The time is set after the content, because writing the file would move it to now.
        ASSERT_TRUE(SetFileModTime(path, c.seconds));
        inputs.push_back(c.name);
    }
    std::vector<std::string> argv = {"7z", "a", "-bd", "times.7z"};
    argv.insert(argv.end(), inputs.begin(), inputs.end());
    ASSERT_EQ(RunCommandIn(folder.Path(), argv), 0);

    const char* previous = std::getenv("TZ");
    // The text is copied because setenv may invalidate what getenv returned. After that, previous
    // serves only to tell whether TZ was set at all.
    const std::string saved = previous ? previous : "";
    ::setenv("TZ", "JST-9", 1);
    ::tzset();
    // In POSIX notation JST-9 lies nine hours ahead of UTC; the sign is the reverse of the usual
    // one.
    C7zUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(folder / L"times.7z"));
    std::map<std::string, std::uint32_t> got;
    for (const LISTEDENTRY& e : ListWithReader(reader))
        got[e.path] = e.dosDateTime;
    // What 7z shows in the same zone, where it fits a DOS date.
    std::vector<LISTEDENTRY> listed;
    // 7z has to run before TZ is put back, or its local times would be in another zone than the
    // reader's.
    ASSERT_TRUE(ListWith7z(folder / L"times.7z", listed));
    if (previous)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(got[c.name], c.dos);
    }
    // The years 1970 and 2200 are outside the DOS range and 7z prints them unclamped, so only the
    // summer file can be compared.
    for (const LISTEDENTRY& e : listed) {
        if (e.path == "summer.txt") {
            EXPECT_EQ(e.dosDateTime, cases[0].dos);
        }
    }
}
