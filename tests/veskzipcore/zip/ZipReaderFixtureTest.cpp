// The ZIP reader over hand-made archives: names, extra fields, walk protocol,
// information texts and bad input.
#include "veskzipcore/zip/ZipFixture.h"
#include "veskzipcore/zip/ZipReaderWalk.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <functional>

namespace {

// The one text expected for all the malformed archives below; a missing file and a folder have
// texts of their own.
const CString kStructureError =
    L"(Error checking zip archive structure. The file is not a zip archive or is possibly corrupt.)";

// Sets the sizes as header values only and leaves the data alone, so an entry can claim a million
// bytes without holding them. That is enough where only the listing is read; a test that needs
// content fills in data itself.
FixtureEntry File(const std::string& name, std::uint32_t size = 0, std::uint32_t packed = 0)
{
    FixtureEntry e;
    e.name = name;
    e.size = size;
    e.packedSize = packed;
    return e;
}

// Each test gets its own scratch folder. Within one test, Write uses the name a.zip unless told
// otherwise, so a loop over cases writes to the same path each time.
class ZipReaderFixture : public ::testing::Test
{
protected:
    CString Write(const std::string& bytes, const char* name = "a.zip")
    {
        return scratch.WriteFile(CString(name), bytes);
    }
    CString Write(const FixtureArchive& archive) { return Write(archive.Build()); }

    CScratchFolder scratch;
};

// The result is too high by three: readdir also returns "." and "..", and the folder being read
// has a descriptor of its own. Only the difference between two calls means anything, which is how
// the tests use it.
int CountOpenDescriptors()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

} // namespace

// The order matters because the same bytes can be read in several ways. 0x81 cannot begin a UTF-8
// sequence, so that name falls through to CP437; 0xE9 could begin one of three bytes, but the "."
// after it breaks the sequence, so it falls through too.
TEST_F(ZipReaderFixture, NamesDecodeByFlagThenAsciiThenUtf8ThenCp437)
{
    // The high byte of versionMadeBy is the host system: 0 for DOS, 3 for Unix, 11 for NTFS. It
    // decides whether "\" is a separator. The name with a NUL is given its length, 12, because a
    // std::string made from the bare literal would already end at "cut" and test nothing.
    struct Case
    {
        std::string bytes;
        std::uint16_t flags;
        std::uint16_t versionMadeBy;
        const wchar_t* expected;
    } cases[] = {
        {"plain/name.txt", 0, 0x031E, L"plain/name.txt"},
        {"Gr\xC3\xBC\xC3\x9F" "e.txt", 0x800, 0x031E, L"Grüße.txt"},        // flagged UTF-8
        {"na\xC3\xAFve.txt", 0, 0x031E, L"naïve.txt"},                       // unflagged, valid UTF-8
        {"M\x81ller.txt", 0, 0x0014, L"Müller.txt"},                         // CP437
        {"caf\xE9.txt", 0, 0x0014, L"caf\u0398.txt"},                         // 0xE9 alone: CP437 theta
        {"dir\\file.txt", 0, 0x0014, L"dir/file.txt"},                       // DOS host: "\" separates
        {"dir\\file.txt", 0, 0x0B14, L"dir/file.txt"},                       // NTFS host
        {"back\\slash.txt", 0, 0x031E, L"back\\slash.txt"},                  // Unix host: part of the name
        {std::string("cut\0here.txt", 12), 0, 0x031E, L"cut"},               // a name ends at NUL
    };
    FixtureArchive archive;
    for (const Case& c : cases) {
        FixtureEntry e = File(c.bytes);
        e.flags = c.flags;
        e.versionMadeBy = c.versionMadeBy;
        archive.entries.push_back(e);
    }
    CZipUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(Write(archive)));
    std::vector<ZIPFILESHORTINFO> listed = ListShortEntries(reader);
    // Has to stop the test on a mismatch, since the loop below uses the position in the listing as
    // the index into cases.
    ASSERT_EQ(listed.size(), std::size(cases));
    for (std::size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(listed[i].strPath, CString(cases[i].expected)) << i;
}

// The first name has 2 + 3000 + 4 = 3006 characters. The second has 5002 bytes but only 2502
// characters, as each two-byte sequence decodes to one, so the expected length also shows that no
// sequence was split or counted twice.
TEST_F(ZipReaderFixture, LongNamesAreNotCut)
{
    std::string name = "d/" + std::string(3000, 'a') + ".txt";
    std::string utf8 = "u/" ;
    for (int i = 0; i < 2500; ++i)
        utf8 += "\xC3\xA9";
    FixtureArchive archive;
    archive.entries = {File(name), File(utf8)};
    CZipUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(Write(archive)));
    std::vector<ZIPFILEFULLINFO> listed = ListEntries(reader);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].strPath.GetLength(), 3006);
    EXPECT_EQ(listed[0].strExtension, CString(L"txt"));
    EXPECT_EQ(listed[1].strPath.GetLength(), 2502);
}

// Pins the exact contents of the name fields, including results that may surprise a caller, so
// that a change to the splitting of paths shows up here.
TEST_F(ZipReaderFixture, RecordsCarryNamePartsAndFolderFlags)
{
    FixtureArchive archive;
    archive.entries = {File("docs/sub/"), File("photos.old/readme"), File("top.tar.gz"), File("")};
    CZipUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(Write(archive)));
    std::vector<ZIPFILESHORTINFO> listed = ListShortEntries(reader);
    ASSERT_EQ(listed.size(), 4u);

    EXPECT_EQ(listed[0].strPath, CString(L"docs/sub/"));
    EXPECT_EQ(listed[0].bIsFolder, 1);
    // bInFolder stays 0 for a folder entry even when it lies inside another folder, as sub does in
    // docs.
    EXPECT_EQ(listed[0].bInFolder, 0);
    EXPECT_TRUE(listed[0].strExtension.IsEmpty() && listed[0].strTitle.IsEmpty() && listed[0].strFileName.IsEmpty());

    // The extension is what follows the last dot of the whole path, here the one in the folder's
    // name, so it contains a slash. The title is still taken from the file name alone.
    EXPECT_EQ(listed[1].strExtension, CString(L"old/readme"));
    EXPECT_EQ(listed[1].strFileName, CString(L"readme"));
    EXPECT_EQ(listed[1].strTitle, CString(L"readme"));
    EXPECT_EQ(listed[1].bInFolder, 1);

    EXPECT_EQ(listed[2].strExtension, CString(L"gz"));
    EXPECT_EQ(listed[2].strTitle, CString(L"top.tar"));
    EXPECT_EQ(listed[2].bInFolder, 0);

    // An empty name gives an empty record, and the walk goes on past it.
    EXPECT_TRUE(listed[3].strPath.IsEmpty());
}

TEST_F(ZipReaderFixture, ExtraFieldBlocksAreReadWithinTheirBounds)
{
    using A = FixtureArchive;
    // A ZIP64 block holds values only for the header fields that are saturated at 0xFFFFFFFF, with
    // the size before the packed size. So the same eight bytes are the packed size when that alone
    // is saturated, and the size when both are; two8 then supplies the packed size from its second
    // eight.
    std::string big8;
    A::Put64(big8, 0x123456789ULL);
    std::string two8 = big8;
    A::Put64(two8, 0x2222222222ULL);

    // A block is a 4-byte head, id and length, followed by its data; the AES data takes 7 bytes.
    // Cutting such a block to 9 bytes leaves 5 of the 7 it declares, and the 3 dangling bytes do
    // not even make a head. In both cases the values from the header must stand, which is why a
    // packed size of 0xFFFFFFFF is expected where the ZIP64 value cannot be read.
    struct Case
    {
        const char* what;
        std::uint16_t method;
        std::uint32_t packed;
        std::uint32_t size;
        std::string extra;
        std::uint64_t expectSize, expectPacked;
        std::uint32_t expectStrength, expectAesMethod;
    } cases[] = {
        {"only packed saturated: first 8 bytes", 8, 0xFFFFFFFF, 10, A::Block(1, big8), 10, 0x123456789ULL, 0, 0},
        {"both saturated: size first", 8, 0xFFFFFFFF, 0xFFFFFFFF, A::Block(1, two8), 0x123456789ULL, 0x2222222222ULL, 0, 0},
        {"ZIP64 block too short for its value", 8, 0xFFFFFFFF, 10, A::Block(1, "abc"), 10, 0xFFFFFFFF, 0, 0},
        {"AES-256 deflate", 99, 5, 5, A::Block(0x9901, A::AesData(2, "AE", 3, 8)), 5, 5, 3, 8},
        {"AES block after an unknown one", 99, 5, 5, A::Block(0x7875, "xyz") + A::Block(0x9901, A::AesData(1, "AE", 1, 0)), 5, 5, 1, 0},
        {"AES strength 4 ignored", 99, 5, 5, A::Block(0x9901, A::AesData(2, "AE", 4, 8)), 5, 5, 0, 0},
        {"AES vendor other than AE ignored", 99, 5, 5, A::Block(0x9901, A::AesData(2, "AX", 3, 8)), 5, 5, 0, 0},
        {"AES version 3 ignored", 99, 5, 5, A::Block(0x9901, A::AesData(3, "AE", 3, 8)), 5, 5, 0, 0},
        {"AES block without method 99 ignored", 8, 5, 5, A::Block(0x9901, A::AesData(2, "AE", 3, 8)), 5, 5, 0, 0},
        {"AES block of size 8 skipped, walk goes on", 99, 5, 5,
         A::Block(0x9901, A::AesData(2, "AE", 3, 8) + "x") + A::Block(0x9901, A::AesData(2, "AE", 2, 12)), 5, 5, 2, 12},
        {"block running past the field ends the walk", 99, 5, 5,
         A::Block(0x9901, A::AesData(2, "AE", 3, 8)).substr(0, 9), 5, 5, 0, 0},
        {"dangling 3 bytes", 8, 0xFFFFFFFF, 10, std::string("\x01\x00\x08", 3), 10, 0xFFFFFFFF, 0, 0},
    };
    FixtureArchive archive;
    for (const Case& c : cases) {
        FixtureEntry e = File(c.what, c.size, c.packed);
        e.method = c.method;
        // The blocks go into the central directory's extra field, which is where the listing must
        // find them.
        e.centralExtra = c.extra;
        archive.entries.push_back(e);
    }
    CZipUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(Write(archive)));
    std::vector<ZIPFILEFULLINFO> listed = ListEntries(reader);
    ASSERT_EQ(listed.size(), std::size(cases));
    for (std::size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(listed[i].qwSize, cases[i].expectSize);
        EXPECT_EQ(listed[i].qwPackedSize, cases[i].expectPacked);
        EXPECT_EQ(listed[i].dwAesStrength, cases[i].expectStrength);
        EXPECT_EQ(listed[i].dwAesMethod, cases[i].expectAesMethod);
    }
}

TEST_F(ZipReaderFixture, FileInformationTextNamesTheMethod)
{
    using A = FixtureArchive;
    // Bit 0 of flags marks an encrypted entry. With method 99 the real method and the key strength
    // come from the AES block, so the name needs both the flag and the block: leaving out either
    // gives "unknown". Encryption with any other method in the table is shown as Zip 2.0.
    struct Case
    {
        std::uint16_t flags;
        std::uint16_t method;
        std::string extra;
        const wchar_t* methodText;
    } cases[] = {
        {0, 0, "", L"Store"},
        {0, 8, "", L"DEFLATE"},
        {0, 12, "", L"BZIP2"},
        {0, 14, "", L"LZMA"},
        {0, 98, "", L"PPMd"},
        {0, 97, "", L"WavPack"},
        {0, 19, "", L"IBM LZ77 z Architecture (PFS)"},
        {0, 20, "", L"unknown"},
        {1, 8, "", L"Zip 2.0 DEFLATE"},
        {1, 12, "", L"Zip 2.0 BZIP2"},
        {1, 99, A::Block(0x9901, A::AesData(2, "AE", 3, 8)), L"AES-256 DEFLATE"},
        {1, 99, A::Block(0x9901, A::AesData(1, "AE", 1, 14)), L"AES-128 LZMA"},
        {1, 99, A::Block(0x9901, A::AesData(2, "AE", 2, 98)), L"AES-192 PPMd"},
        {0, 99, A::Block(0x9901, A::AesData(2, "AE", 3, 8)), L"unknown"},
        {1, 99, "", L"unknown"}, // no AES block: no strength to show
    };
    FixtureArchive archive;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Chosen to show the formatting: 600000 of 1000000 packs to 60%, the thousands are set
        // apart by spaces, and the CRC 0xABCD set below must be padded to eight lower-case digits.
        FixtureEntry e = File("f" + std::to_string(i), 1000000, 600000);
        e.flags = cases[i].flags;
        e.method = cases[i].method;
        e.centralExtra = cases[i].extra;
        e.crc = 0xABCD;
        archive.entries.push_back(e);
    }
    CZipUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(Write(archive)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        CString name;
        name.Format(L"F%d", static_cast<int>(i)); // found ignoring case
        EXPECT_EQ(reader.GetFileOutputInfo(name),
                  CString(L"Modified - 03/04/21 05:06:08, Size - 1 000 000 bytes, Packed - 600 000 bytes, "
                          L"Ratio - 60%, CRC - 0000abcd, Compression method - ") +
                      cases[i].methodText)
            << i;
    }
    // An unknown file gives an empty text, unlike an unknown folder, which gives a line of zeros.
    EXPECT_TRUE(reader.GetFileOutputInfo(L"missing").IsEmpty());
}

// Folders count even when no entry names them. The archive's five are a, a/b, e, e/f and ab, of
// which only the first two have entries. The ratio is packed to full size with the fraction
// dropped: 700007 of 1234574 is 56.7%, shown as 56%.
TEST_F(ZipReaderFixture, FolderAndArchiveInformationCountFilesFoldersAndSizes)
{
    FixtureArchive archive;
    archive.entries = {File("a/"),          File("a/b/"), File("a/b/c.txt", 1000000, 600000),
                       File("a/d.txt", 234567, 100000), File("e/f/g.txt"), File("ab/x.txt", 7, 7)};
    CZipUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(Write(archive)));
    EXPECT_EQ(reader.GetArchiveOutputInfo(),
              CString(L"Files - 4, Folders - 5, Size - 1 234 574 bytes, Packed - 700 007 bytes, Ratio - 56%"));
    // The folder itself is not counted; "ab" is not below "a".
    EXPECT_EQ(reader.GetFolderOutputInfo(L"a"),
              CString(L"Files - 2, Folders - 1, Size - 1 234 567 bytes, Packed - 700 000 bytes, Ratio - 56%"));
    // The only file below e has size 0, so the ratio must come out as 0% without a division by
    // zero.
    EXPECT_EQ(reader.GetFolderOutputInfo(L"e"),
              CString(L"Files - 1, Folders - 1, Size - 0 bytes, Packed - 0 bytes, Ratio - 0%"));
    EXPECT_EQ(reader.GetFolderOutputInfo(L"none"),
              CString(L"Files - 0, Folders - 0, Size - 0 bytes, Packed - 0 bytes, Ratio - 0%"));
}

TEST_F(ZipReaderFixture, WalkLocateAndIsFolder)
{
    {
        // The walk follows the way of MFC's CFileFind: FindNextFileW steps to an entry and returns
        // false when no other follows it. A loop that reads only after a true result would lose
        // the last entry, and with a single entry would read nothing at all.
        FixtureArchive one;
        one.entries = {File("only.txt")};
        CZipUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(Write(one)));
        EXPECT_EQ(reader.GetNumRecords(), 1u);
        EXPECT_TRUE(reader.FindFile());
        EXPECT_FALSE(reader.FindNextFileW()); // the last entry, still readable
        ZIPFILESHORTINFO record;
        EXPECT_TRUE(reader.GetFileShortInfo(record));
        EXPECT_EQ(record.strPath, CString(L"only.txt"));
    }
    FixtureArchive archive;
    // The file "sub" at the top and the folder x/sub share a name on purpose. IsFolder("sub") must
    // be false for both reasons: an entry without anything below it is no folder, and a match
    // deeper in a path does not count.
    archive.entries = {File("sub"), File("x/sub/a.txt"), File("Docs/Readme.TXT")};
    CZipUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(Write(archive)));
    EXPECT_FALSE(reader.IsFolder(L"sub"));
    EXPECT_TRUE(reader.IsFolder(L"x"));
    EXPECT_TRUE(reader.IsFolder(L"x/sub"));
    EXPECT_FALSE(reader.IsFolder(L"X")); // a prefix test, case-sensitive

    // LocateFile ignores case, unlike IsFolder above, and the record keeps the spelling stored in
    // the archive. It needs the whole path of an entry, so the bare folder name below finds
    // nothing.
    ASSERT_TRUE(reader.LocateFile(L"docs/readme.txt"));
    ZIPFILEFULLINFO record;
    ASSERT_TRUE(reader.GetFileFullInfo(record));
    EXPECT_EQ(record.strPath, CString(L"Docs/Readme.TXT"));
    EXPECT_FALSE(reader.LocateFile(L"docs"));
    // Reading the current entry twice gives it twice.
    ASSERT_TRUE(reader.LocateFile(L"x/sub/a.txt"));
    ZIPFILESHORTINFO a, b;
    EXPECT_TRUE(reader.GetFileShortInfo(a));
    EXPECT_TRUE(reader.GetFileShortInfo(b));
    EXPECT_EQ(a.strPath, b.strPath);
}

// One reader serves the whole test, so anything a failed open left behind would show in the next
// step.
TEST_F(ZipReaderFixture, OpenFailsWithTheDetailedTexts)
{
    CZipUnpacker reader;
    EXPECT_FALSE(reader.CloseArchive()); // never opened

    EXPECT_FALSE(reader.OpenArchive(scratch / L"missing.zip"));
    EXPECT_TRUE(reader.IsDetailedError());
    EXPECT_EQ(reader.GetDetailedErrorMessage(), CString(L"(Error opening file.)"));
    EXPECT_FALSE(reader.CloseArchive());

    EXPECT_FALSE(reader.OpenArchive(scratch.Path())); // a folder
    EXPECT_EQ(reader.GetDetailedErrorMessage(), L"(" + scratch.Path() + L" is a folder, not a regular file.)");

    // The cases below are this archive with one thing changed, so a refusal can be put down to
    // that change. The last check of the test opens it unchanged.
    FixtureArchive good;
    good.entries = {File("a.txt", 3, 3), File("b/c.txt", 4, 4)};
    good.entries[0].data = "abc";
    good.entries[1].data = "defg";
    const std::string bytes = good.Build();

    // Takes the archive by value: each case changes its own copy and good stays as it is for the
    // next one.
    auto withEnd = [](FixtureArchive a, auto change) {
        change(a);
        return a.Build();
    };
    // Computed rather than drawn, so each run checks the same bytes; the values start 13, 151, 38
    // and stay within 0 to 250.
    std::string randomBytes;
    for (int i = 0; i < 10000; ++i)
        randomBytes += static_cast<char>((i * 7919 + 13) % 251);

    // An end record without a comment is 22 bytes long, so the last 21 bytes of the file cannot
    // hold one. The sizes and offsets of 5000 lie beyond the end of this small archive, and a name
    // length of 400 reaches past its directory.
    struct Case
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"shorter than an end record", bytes.substr(bytes.size() - 21)},
        {"random bytes", randomBytes},
        {"entry counts differ", withEnd(good, [](FixtureArchive& a) { a.totalCountDelta = 1; })},
        {"second disk", withEnd(good, [](FixtureArchive& a) { a.thisDisk = 1; })},
        {"directory past the end record", withEnd(good, [](FixtureArchive& a) { a.cdSizeOverride = 5000; })},
        {"directory offset past the end record", withEnd(good, [](FixtureArchive& a) { a.cdOffsetOverride = 5000; })},
        {"saturated offset without locator", withEnd(good, [](FixtureArchive& a) { a.cdOffsetOverride = 0xFFFFFFFF; })},
        {"central name length runs past the directory",
         withEnd(good, [](FixtureArchive& a) { a.entries[1].nameLengthOverride = 400; })},
        {"ZIP64 offset + size overflow", withEnd(good, [](FixtureArchive& a) {
             // The sum wraps around 64 bits: 0xFFFFFFFFFFFFFFF0 + 0x20 gives 0x10, which looks
             // like a fine position near the start. A bounds check on the sum alone would let it
             // through.
             a.zip64 = true;
             a.cdOffsetOverride = 0xFFFFFFFFFFFFFFF0ULL;
             a.cdSizeOverride = 0x20;
         })},
        {"ZIP64 counts differ", withEnd(good, [](FixtureArchive& a) {
             a.zip64 = true;
             a.totalCountDelta = 1;
         })},
        {"ZIP64 second disk", withEnd(good, [](FixtureArchive& a) {
             a.zip64 = true;
             a.thisDisk = 2;
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted before the open, so that the comparison below covers just this case's attempt.
        const int descriptors = CountOpenDescriptors();
        EXPECT_FALSE(reader.OpenArchive(Write(c.bytes)));
        EXPECT_TRUE(reader.IsDetailedError());
        EXPECT_EQ(reader.GetDetailedErrorMessage(), kStructureError);
        // A failed open leaves nothing open.
        EXPECT_FALSE(reader.CloseArchive());
        EXPECT_EQ(CountOpenDescriptors(), descriptors);
        // The walk and the summary must behave as if nothing had been opened, with no entries left
        // over from an earlier archive.
        EXPECT_FALSE(reader.FindFile());
        EXPECT_TRUE(reader.GetArchiveOutputInfo().IsEmpty());
    }

    // A file cut short has lost its end record: it opens damaged, with the
    // entries its local headers hold whole.
    const struct
    {
        // The first local header takes 30 bytes, its name 5 and its data 3, so the entry ends at
        // byte 38; a cut at 40 keeps it whole with two stray bytes of the next. Taking 10 bytes
        // off the end leaves 12 of the 22-byte end record, and both entries are still there.
        const char* what;
        std::string bytes;
        std::size_t nEntries;
    } cuts[] = {
        {"head only", bytes.substr(0, 40), 1},
        {"truncated end record", bytes.substr(0, bytes.size() - 10), 2},
    };
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.what);
        // Opens over the archive of the round before without closing it, which the reader must
        // allow.
        ASSERT_TRUE(reader.OpenArchive(Write(c.bytes)));
        EXPECT_TRUE(reader.IsDamaged());
        EXPECT_EQ(ListEntries(reader).size(), c.nEntries);
    }

    // A good open clears the detailed error.
    ASSERT_TRUE(reader.OpenArchive(Write(bytes)));
    EXPECT_FALSE(reader.IsDetailedError());
    EXPECT_EQ(ListEntries(reader).size(), 2u);
    // Only the first close succeeds; the second finds nothing open and returns false, as it did
    // before the first open.
    EXPECT_TRUE(reader.CloseArchive());
    EXPECT_FALSE(reader.CloseArchive());
}

// The counterpart to the refusals above: these archives differ from the plain one in ways that
// still leave the directory readable, and all must list the same three paths in the same order.
TEST_F(ZipReaderFixture, OddButUsableArchivesOpen)
{
    FixtureArchive base;
    base.entries = {File("a.txt", 3, 3), File("b/c.txt", 4, 4), File("b/d.txt", 5, 5)};
    const std::vector<CString> all = {L"a.txt", L"b/c.txt", L"b/d.txt"};

    // The longest comment a 16-bit length allows puts the end record 65557 bytes before the end of
    // the file, the furthest a search has to go back. Bytes in front make the stored offsets too
    // small by their number, which the reader must work out as its prefix. The count cases claim
    // 4, 2 and 0 entries for a directory of three.
    struct Case
    {
        const char* what;
        std::function<void(FixtureArchive&)> change;
        std::vector<CString> listed;
        std::uint64_t prefix;
    } cases[] = {
        {"plain", [](FixtureArchive&) {}, all, 0},
        {"65535-byte comment", [](FixtureArchive& a) { a.comment = std::string(65535, 'c'); }, all, 0},
        {"one byte in front, offsets unchanged", [](FixtureArchive& a) { a.prefix = "X"; }, all, 1},
        {"stub in front", [](FixtureArchive& a) { a.prefix = std::string(4096, '\x90'); }, all, 4096},
        {"count says more than the directory holds", [](FixtureArchive& a) { a.countDelta = 1; }, all, 0},
        // The directory's records count when the end record disagrees, as the
        // writer counts them.
        {"count says fewer", [](FixtureArchive& a) { a.countDelta = -1; }, all, 0},
        {"count says 0", [](FixtureArchive& a) { a.countDelta = -3; }, all, 0},
        {"ZIP64 end records", [](FixtureArchive& a) { a.zip64 = true; }, all, 0},
        {"ZIP64 end records behind a stub", [](FixtureArchive& a) {
             a.zip64 = true;
             a.prefix = std::string(300, 'S');
         }, all, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so the changes do not add up.
        FixtureArchive archive = base;
        c.change(archive);
        // The probe gives access to m_qwPrefix, so a wrong shift is seen directly and not just
        // through its effect on the listing.
        CZipUnpackerProbe reader;
        ASSERT_TRUE(reader.OpenArchive(Write(archive)));
        EXPECT_EQ(reader.m_qwPrefix, c.prefix);
        std::vector<CString> paths;
        for (const ZIPFILEFULLINFO& r : ListEntries(reader))
            paths.push_back(r.strPath);
        EXPECT_EQ(paths, c.listed);
    }
}

// An archive without entries is valid and opens, unlike the file of zero bytes that the failure
// test has refused.
TEST_F(ZipReaderFixture, EmptyArchiveHasNoEntries)
{
    FixtureArchive empty;
    CZipUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(Write(empty)));
    EXPECT_EQ(reader.GetNumRecords(), 0u);
    EXPECT_FALSE(reader.FindFile());
    // Here false does not mean that a last entry can be read: with no current entry the record
    // call below fails as well. The result of FindFile is what tells the two situations apart.
    EXPECT_FALSE(reader.FindNextFileW());
    ZIPFILESHORTINFO record;
    EXPECT_FALSE(reader.GetFileShortInfo(record));
    EXPECT_FALSE(reader.IsFolder(L"a"));
    EXPECT_EQ(reader.GetArchiveOutputInfo(),
              CString(L"Files - 0, Folders - 0, Size - 0 bytes, Packed - 0 bytes, Ratio - 0%"));
}

TEST_F(ZipReaderFixture, DestructorClosesTheArchive)
{
    FixtureArchive archive;
    archive.entries = {File("a.txt")};
    const CString path = Write(archive);
    // Taken after the archive is written, so that only the reader's own descriptor can change the
    // count.
    const int descriptors = CountOpenDescriptors();
    {
        CZipUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(path));
        // An open reader holds exactly one descriptor, and the second open must give back the
        // first file's before the count is taken again.
        EXPECT_EQ(CountOpenDescriptors(), descriptors + 1);
        // A second open without a close does not leak the first file.
        ASSERT_TRUE(reader.OpenArchive(path));
        EXPECT_EQ(CountOpenDescriptors(), descriptors + 1);
    }
    // No CloseArchive was called, so the descriptor can only have been given back by the
    // destructor at the end of the block.
    EXPECT_EQ(CountOpenDescriptors(), descriptors);
}
