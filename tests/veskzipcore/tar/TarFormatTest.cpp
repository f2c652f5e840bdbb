// The tar field parsers and the reader over hand-made records: numbers, mode
// texts, checksums, meta headers and a table of bad inputs.
#include "veskzipcore/tar/TarFormat.h"
#include "veskzipcore/veskzipcore.h"

#include "support/TestSupport.h"
#include "tar/TarHeaderBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

using namespace tartest;

namespace {

const BYTE* Bytes(const std::string& s)
{
    return reinterpret_cast<const BYTE*>(s.data());
}

struct CListed
{
    std::vector<TARFILEFULLINFO> entries;
    bool opened = false;
    CString damage; // the reader's damage text after the walk
};

CListed ListBytes(const CScratchFolder& dir, const std::string& bytes)
{
    CString path = dir.WriteFile(L"t.tar", bytes);
    CListed listed;
    CTarUnpacker reader;
    listed.opened = reader.OpenArchive(path);
    bool ok = reader.FindFile();
    while (ok) {
        ok = reader.FindNextFileW();
        TARFILEFULLINFO record;
        TARFILESHORTINFO shortRecord;
        if (!reader.GetFileShortInfo(shortRecord))
            break;
        EXPECT_TRUE(reader.GetFileFullInfo(record));
        EXPECT_EQ(shortRecord.strPath, record.strPath);
        listed.entries.push_back(record);
        if (listed.entries.size() > 100)
            break;
    }
    listed.damage = reader.GetDamageText();
    EXPECT_EQ(reader.IsDamaged(), !listed.damage.IsEmpty());
    return listed;
}

} // namespace

TEST(TarFormat, OctalFieldsSkipBlanksAndStopAtOtherBytes)
{
    struct Case
    {
        std::string field;
        std::uint64_t value;
    };
    const Case cases[] = {
        {" 644", 420},
        {std::string("0000644\0", 8), 420},
        {"12 34", 668},
        {"7x7", 7},
        {"0000019", 1},
        {"00000001000", 512},
        {"", 0},
        {std::string("\0" "777", 4), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(OctStringToNumber(Bytes(c.field), static_cast<int>(c.field.size())), c.value);
    }
    EXPECT_EQ(OctCharToInt('7'), 7u);
    EXPECT_EQ(OctCharToInt('8'), 0xFFFFFFFFu);
}

TEST(TarFormat, Base256NumbersAndTheirLimits)
{
    std::int64_t value = 0;
    std::string field(12, '\0');
    field[0] = static_cast<char>(0x80);
    field[9] = 0x01; // 1 << 16
    field[11] = 0x02;
    ASSERT_TRUE(GetTarNumber(Bytes(field), 12, value));
    EXPECT_EQ(value, 65538);

    std::string negative(12, static_cast<char>(0xFF)); // -1
    ASSERT_TRUE(GetTarNumber(Bytes(negative), 12, value));
    EXPECT_EQ(value, -1);

    std::string tooBig(12, '\0');
    tooBig[0] = static_cast<char>(0x80);
    tooBig[3] = 0x01; // beyond 63 bits
    EXPECT_FALSE(GetTarNumber(Bytes(tooBig), 12, value));
    std::string top(12, '\0');
    top[0] = static_cast<char>(0x80);
    top[4] = static_cast<char>(0x80); // bit 63: no longer a positive int64
    EXPECT_FALSE(GetTarNumber(Bytes(top), 12, value));
}

TEST(TarFormat, ModeTextsAndTimes)
{
    struct Case
    {
        const char* field;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"0000755", L"0rwxr-xr-x"}, {"0104755", L"-rwsr-xr-x"}, {"0041777", L"drwxrwxrwt"},
        {"0102644", L"-rw-r-Sr--"}, {"0001776", L"0rwxrwxrwT"}, {"0124000", L"l--S------"},
        {"0002010", L"0-----s---"},
    };
    for (const Case& c : cases) {
        std::string field(c.field);
        field.push_back('\0');
        EXPECT_EQ(GetTarFileMode(Bytes(field)), c.text) << c.field;
    }
    // Instants, whatever the zone the test runs in.
    EXPECT_EQ(GetTarFileTime(0).FormatGmt(L"%Y-%m-%d %H:%M:%S"), L"1970-01-01 00:00:00");
    EXPECT_EQ(GetTarFileTime(86400).FormatGmt(L"%Y-%m-%d %H:%M:%S"), L"1970-01-02 00:00:00");

    std::string empty(512, '\0');
    EXPECT_TRUE(IsEmptyRecord(Bytes(empty)));
    empty[511] = 1;
    EXPECT_FALSE(IsEmptyRecord(Bytes(empty)));
    std::string owner(32, '\0');
    EXPECT_FALSE(IsUName(Bytes(owner)));
    owner[31] = 'x';
    EXPECT_TRUE(IsGName(Bytes(owner)));
}

TEST(TarFormat, NamesAreUtf8WhenValidElseCp1252)
{
    EXPECT_EQ(DecodeTarText("plain"), L"plain");
    EXPECT_EQ(DecodeTarText("gr\xc3\xbc\xc3\x9f" "e"), L"gr\u00fc\u00dfe");
    EXPECT_EQ(DecodeTarText("caf\xe9 \x80"), L"caf\u00e9 \u20ac");
}

// The checksum over records of every byte value: the unsigned sum of a
// record of 0xFF bytes is far above 16 bits, a signed sum of high bytes
// counts them below zero; one byte changed fails the check.
TEST(TarFormat, ChecksumsOverEveryByteValue)
{
    std::string random(512, '\0');
    for (std::size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 7919 + 13) % 251);
    const struct
    {
        const char* what;
        std::string record;
        bool asSigned;
    } cases[] = {
        {"all 0xFF, unsigned", std::string(512, '\xFF'), false},
        {"0x80 bytes, unsigned", std::string(512, '\x80'), false},
        {"ASCII with high bytes, signed", std::string(400, 'a') + std::string(112, '\x90'), true},
        {"every byte value, unsigned", random, false},
        {"every byte value, signed", random, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string record = c.record;
        SetChecksum(record, c.asSigned);
        EXPECT_TRUE(IsTarChecksumValid(reinterpret_cast<const BYTE*>(record.data())));
        record[511] = static_cast<char>(record[511] ^ 1);
        EXPECT_FALSE(IsTarChecksumValid(reinterpret_cast<const BYTE*>(record.data())));
    }
}

TEST(TarFormat, FolderHelpers)
{
    CStringArray folders;
    EXPECT_TRUE(CheckFolder(&folders, L"a/b/c"));
    EXPECT_EQ(folders.GetSize(), 3);
    EXPECT_FALSE(CheckFolder(&folders, L"A/B")); // known, ignoring case
    EXPECT_TRUE(CheckFolder(&folders, L"x/b"));
    EXPECT_EQ(folders.GetSize(), 5);

    CScratchFolder dir;
    CString file = dir.WriteFile(L"f.txt", "x");
    EXPECT_TRUE(FileExists(file));
    EXPECT_TRUE(FileExists(dir.Path()));
    EXPECT_FALSE(FileExists(dir / L"missing"));
    EXPECT_TRUE(SetFileTimeModified(file, CTime(86400)));
    EXPECT_EQ(GetFileStatus(file).nModified, 86400);
    EXPECT_FALSE(SetFileTimeModified(dir / L"missing", CTime(1)));
}

TEST(TarReaderBytes, ChecksumsMetaHeadersAndNumbers)
{
    CScratchFolder dir;
    std::string tar;
    // Signed checksum (an old writer's) over a CP1252 name.
    std::string signedHeader = Header("caf\xe9.txt", '0', 3);
    SetChecksum(signedHeader, true);
    tar += signedHeader + Data("abc");
    // 100-byte name without NUL, then a mode field that must not leak in.
    tar += Header(std::string(100, 'n'), '0', 0);
    // Base-256 size and a negative base-256 mtime.
    tar += Header("b256.bin", '0', 0, [](std::string& r) {
        std::memset(r.data() + 124, 0, 12);
        r[124] = static_cast<char>(0x80);
        r[134] = 0x03;
        r[135] = static_cast<char>(0xE8); // 1000
        std::memset(r.data() + 136, 0xFF, 12);
        r[147] = static_cast<char>(0xFE); // -2
    });
    tar += Data(std::string(1000, 'z'));
    // GNU long name and link text, both longer than 512 bytes.
    const std::string longName = std::string(600, 'L') + "/end.txt";
    const std::string longLink = std::string(700, 'K');
    tar += Header("././@LongLink", 'L', longName.size() + 1) + Data(longName + '\0');
    tar += Header("././@LongLink", 'K', longLink.size() + 1) + Data(longLink + '\0');
    tar += Header("short-name", '2', 0, [](std::string& r) { Put(r, 157, "short-link"); });
    // pax: path, size and linkpath given by the extended header; a global
    // header in front of it; neither is listed.
    tar += Header("pax_global_header", 'g', 30) + Data(PaxRecord("comment", "global words"));
    const std::string pax = PaxRecord("path", "pax/\xc3\xa9t\xc3\xa9.txt") + PaxRecord("size", "5") +
                            PaxRecord("mtime", "1234567890.5") + PaxRecord("uname", "paxuser");
    tar += Header("PaxHeaders/x", 'x', pax.size()) + Data(pax);
    tar += Header("ignored-name", '0', 999) + Data("12345");
    // ustar prefix joined to the name; a folder written without "/".
    tar += Header("name.txt", '0', 0, [](std::string& r) { Put(r, 345, "the/prefix"); });
    // An empty long name leaves the header's own name.
    tar += Header("././@LongLink", 'L', 0) + Header("folder", '5', 0);
    tar += EndRecords();
    tar += Header("after-the-end.txt", '0', 0);

    CListed listed = ListBytes(dir, tar);
    ASSERT_TRUE(listed.opened);
    ASSERT_EQ(listed.entries.size(), 7u);
    const auto& e = listed.entries;
    EXPECT_EQ(e[0].strPath, L"caf\u00e9.txt");
    EXPECT_EQ(e[0].qwSize, 3u);
    EXPECT_EQ(e[0].strMode, L"0rw-r--r--");
    EXPECT_EQ(e[1].strPath, CString(std::wstring(100, L'n')));
    EXPECT_EQ(e[2].strPath, L"b256.bin");
    EXPECT_EQ(e[2].qwSize, 1000u);
    EXPECT_EQ(e[2].qwPackedSize, 1024u);
    EXPECT_EQ(e[2].timeModified.GetTime(), -2);
    EXPECT_EQ(e[3].strPath, CString::FromUtf8(longName.substr(0, 512)));
    EXPECT_EQ(e[3].strLink, CString::FromUtf8(longLink.substr(0, 512)));
    EXPECT_EQ(e[3].chTypeFlag, '2');
    EXPECT_EQ(e[4].strPath, L"pax/\u00e9t\u00e9.txt");
    EXPECT_EQ(e[4].qwSize, 5u);
    EXPECT_EQ(e[4].timeModified.GetTime(), 1234567890);
    EXPECT_EQ(e[4].strUser, L"paxuser");
    EXPECT_EQ(e[4].strGroup, L"group");
    EXPECT_EQ(e[4].chTypeFlag, '0');
    EXPECT_EQ(e[5].strPath, L"the/prefix/name.txt");
    EXPECT_EQ(e[5].strFileName, L"name.txt");
    EXPECT_EQ(e[6].strPath, L"folder/");
    EXPECT_EQ(e[6].bIsFolder, 1);
    EXPECT_TRUE(e[6].strMode.IsEmpty());

    // The long-named entry is found and read again with its long name.
    CTarUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(dir / L"t.tar"));
    ASSERT_TRUE(reader.LocateFile(CString::FromUtf8(longName.substr(0, 512))));
    TARFILEFULLINFO located;
    ASSERT_TRUE(reader.GetFileFullInfo(located));
    EXPECT_EQ(located.strLink, CString::FromUtf8(longLink.substr(0, 512)));
    EXPECT_EQ(reader.GetFileOutputInfo(L"PAX/\u00e9t\u00e9.TXT").Left(11), L"Modified - ");

    // The pax data size is the one extracted.
    CScratchFolder out;
    EXPECT_TRUE(reader.UnpackFile(L"pax/\u00e9t\u00e9.txt", out.Path()));
    EXPECT_EQ(CScratchFolder::ReadFile(out / L"pax/\u00e9t\u00e9.txt"), "12345");
    EXPECT_TRUE(reader.UnpackFile(L"b256.bin", out.Path()));
    EXPECT_EQ(CScratchFolder::ReadFile(out / L"b256.bin"), std::string(1000, 'z'));
}

// Each input: what it exercises, the entries listed, whether the walk ends on
// damage (not at the end), and whether extracting the whole archive succeeds.
TEST(TarReaderBytes, BadInputs)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::size_t entries;
        bool damaged;
        bool extracts;
    };
    auto badChecksum = [](std::string r) {
        r[148] = '7';
        return r;
    };
    // A base-256 size with one byte set: at offset 127 it is 2^64, at 128 2^56.
    auto hugeSize = [](int offset) {
        return [offset](std::string& r) {
            std::memset(r.data() + 124, 0, 12);
            r[124] = static_cast<char>(0x80);
            r[offset] = 0x01;
        };
    };
    const Case cases[] = {
        {"empty file", "", 0, false, true},
        {"short junk", std::string(100, 'j'), 0, true, false},
        {"a record of junk", std::string(512, 'j'), 0, true, false},
        {"wrong checksum ends the walk", badChecksum(Header("a.txt", '0', 0)), 0, true, false},
        {"entry, then a wrong checksum", Header("a.txt", '0', 1) + Data("a") + badChecksum(Header("b.txt", '0', 0)),
         1, true, false},
        {"no end records", Header("a.txt", '0', 1) + Data("a"), 1, false, true},
        {"data cut short", Header("a.txt", '0', 5000) + Data("short"), 1, true, false},
        {"size past any file", Header("a.txt", '0', 0, hugeSize(128)) + Data("x"), 1, true, false},
        {"size beyond 63 bits", Header("a.txt", '0', 0, hugeSize(127)) + Data("x"), 0, true, false},
        {"negative size", Header("a.txt", '0', 0, [](std::string& r) { std::memset(r.data() + 124, 0xFF, 12); }),
         0, true, false},
        {"long name with a huge size", Header("././@LongLink", 'L', 0, hugeSize(128)) + Data("name"), 0, true, false},
        {"long name at the end", Header("././@LongLink", 'L', 5) + Data("name"), 0, true, false},
        {"long name without its text", Header("././@LongLink", 'L', 5), 0, true, false},
        {"pax header of junk", Header("x", 'x', 20) + Data("junk 20 no records!") + Header("kept.txt", '0', 0), 1,
         false, true},
        {"pax size past the end", Header("x", 'x', 40) + Data(PaxRecord("size", "99999999999")) +
                                      Header("big.txt", '0', 0),
         1, true, false},
        {"pax size beyond int64", Header("x", 'x', 40) + Data(PaxRecord("size", "99999999999999999999")) +
                                      Header("n.txt", '0', 0),
         1, false, true},
        {"dot-dot by pax path", Header("x", 'x', 30) + Data(PaxRecord("path", "../evil.txt")) +
                                    Header("fine.txt", '0', 0),
         1, false, false},
        {"absolute name lands inside", Header("/abs.txt", '0', 1) + Data("a"), 1, false, true},
        {"archived folder itself", Header("./", '5', 0) + Header("./in.txt", '0', 0), 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CScratchFolder dir;
        CListed listed = ListBytes(dir, c.bytes);
        EXPECT_TRUE(listed.opened);
        EXPECT_EQ(listed.entries.size(), c.entries);
        EXPECT_EQ(!listed.damage.IsEmpty(), c.damaged) << listed.damage.ToUtf8();
        CTarUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(dir / L"t.tar"));
        CScratchFolder out;
        ASSERT_TRUE(CreateDirectoryW(out / L"in"));
        const bool extracted = reader.UnpackArchive(out / L"in");
        EXPECT_EQ(extracted, c.extracts);
        if (!extracted) {
            EXPECT_TRUE(reader.IsDetailedError());
        }
        // Damage outweighs an entry's own failure.
        if (c.damaged) {
            EXPECT_EQ(reader.GetDetailedErrorMessage(), listed.damage);
        }
        (void)reader.GetArchiveOutputInfo();
        // Nothing lands outside the target, and no temporary file stays.
        std::vector<FOLDERITEM> top;
        ListFolder(out.Path(), top);
        EXPECT_LE(top.size(), 1u);
        WalkFolder(out.Path(), [](const CString& path, const FOLDERITEM&) {
            EXPECT_EQ(path.Find(L".vesk-"), -1) << path.ToUtf8();
            return true;
        });
    }
    CTarUnpacker reader;
    EXPECT_FALSE(reader.OpenArchive(L""));
    EXPECT_EQ(reader.GetDetailedErrorMessage(), L"(Error opening file.)");
    EXPECT_FALSE(reader.OpenArchive(L"/nonexistent/x.tar"));
    EXPECT_FALSE(reader.FindFile());
    TARFILESHORTINFO record;
    record.strPath = L"stale";
    EXPECT_FALSE(reader.GetFileShortInfo(record));
    EXPECT_TRUE(record.strPath.IsEmpty());
    EXPECT_EQ(record.chTypeFlag, ' ');
    EXPECT_TRUE(reader.CloseArchive());
}

// The gzip, bzip2 and xz readers fill their records of an inner tar's
// entries with the same functions.
TEST(TarFormat, StreamRecordsFillLikeTarRecords)
{
    CScratchFolder dir;
    CString path = dir.WriteFile(L"t.tar", Header("docs/a.tar.txt", '0', 700) + Data(std::string(700, 'a')) +
                                               Header("docs/sub", '5', 0) + EndRecords());
    CFileHandle file;
    ASSERT_TRUE(file.Open(path, CFileHandle::modeRead));
    CTarReadWindow window;
    TARENTRY entry;
    CString reason;
    ASSERT_EQ(ReadTarEntry(file, window, 0, entry, reason), TARREAD::Entry);
    EXPECT_EQ(entry.qwData, 512u);
    EXPECT_EQ(entry.qwNext, 512u + 1024u);
    GZIPFILEFULLINFO gzip;
    FillTarFullInfo(entry, gzip);
    EXPECT_EQ(gzip.strPath, L"docs/a.tar.txt");
    EXPECT_EQ(gzip.strFileName, L"a.tar.txt");
    EXPECT_EQ(gzip.strTitle, L"a.tar");
    EXPECT_EQ(gzip.strExtension, L"txt");
    EXPECT_EQ(gzip.bInFolder, 1);
    EXPECT_EQ(gzip.qwPackedSize, 1024u);
    EXPECT_EQ(gzip.strMode, L"0rw-r--r--");
    EXPECT_EQ(gzip.strUser, L"user");
    XZFILESHORTINFO xz;
    ASSERT_EQ(ReadTarEntry(file, window, entry.qwNext, entry, reason), TARREAD::Entry);
    FillTarShortInfo(entry, xz);
    EXPECT_EQ(xz.strPath, L"docs/sub/");
    EXPECT_EQ(xz.bIsFolder, 1);
    EXPECT_EQ(xz.chTypeFlag, '5');
    EXPECT_EQ(ReadTarEntry(file, window, entry.qwNext, entry, reason), TARREAD::End);
    EmptyFullInfo(gzip);
    EXPECT_TRUE(gzip.strPath.IsEmpty());
    EXPECT_EQ(gzip.chTypeFlag, ' ');
}

// The read window serves any record run of the file, whether it lies in the
// window, crosses its end, continues it, jumps far ahead or goes back; a run
// that the file does not hold whole is null.
TEST(TarFormat, ReadWindowServesEveryRunOfTheFile)
{
    CScratchFolder dir;
    const std::size_t kSize = 3 * CTarReadWindow::kBlockSize + 1000;
    std::string bytes(kSize, '\0');
    for (std::size_t i = 0; i < kSize; ++i)
        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    CFileHandle file;
    ASSERT_TRUE(file.Open(dir.WriteFile(L"w.bin", bytes), CFileHandle::modeRead));
    const QWORD kJump = CTarReadWindow::kJumpSize, kBlock = CTarReadWindow::kBlockSize;
    struct READ
    {
        QWORD pos;
        std::size_t size;
    };
    const READ reads[] = {
        {0, 512},
        {kJump - 512, 1024},                // across the first, small read
        {kJump + 512, 512},                 // continues: a full window
        {kJump - 512 + kBlock - 512, 2048}, // across the full window's end
        {2 * kBlock + 4096, 512},           // a jump far ahead
        {2 * kBlock + 4096 + kJump, 8192},  // just past the jump's read
        {1024, 512},                        // back to the start
        {1024, kBlock},                     // a whole window at once
        {kSize - 1000, 1000},               // the file's last bytes
    };
    CTarReadWindow window;
    for (const READ& r : reads) {
        SCOPED_TRACE(std::to_string(r.pos) + "+" + std::to_string(r.size));
        const BYTE* data = window.Get(file, r.pos, r.size);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::memcmp(data, bytes.data() + r.pos, r.size), 0);
    }
    EXPECT_EQ(window.Get(file, kSize - 512, 1024), nullptr);
    EXPECT_EQ(window.Get(file, kSize, 512), nullptr);
    EXPECT_EQ(window.Get(file, 0, kBlock + 1), nullptr);
    // After a failed read the window still serves what the file holds.
    const BYTE* data = window.Get(file, 512, 512);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::memcmp(data, bytes.data() + 512, 512), 0);
}
