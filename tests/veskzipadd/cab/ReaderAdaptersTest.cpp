// The tar, cabinet and RAR readers behind the archive reader interface: what
// opens, and the entries a detailed walk gives, against archives made by tar,
// gcab and the stored-RAR generator.
#include "platform/FileSystem.h"
#include "support/TestSupport.h"
#include "veskzipadd/cab/CabArchiveReader.h"
#include "veskzipadd/iso/IsoArchiveReader.h"
#include "veskzipadd/rar/RarArchiveReader.h"
#include "../rar/RarFixtures.h"
#include "veskzipadd/veskzipadd.h"
#include "veskzipcore/tar/TarArchiveReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// One walked entry reduced to the fields the tests compare. It is filled by position in Walk, so
// the order of the fields here must match the list there.
struct WALKED
{
    bool bIsFolder;
    bool bInFolder;
    QWORD qwSize;
    // The meaning depends on the format: the tests expect 512 for a 12-byte file in a tar, 0 in a
    // cabinet, 12 in a stored RAR, and 12 or 2048 in a disc image.
    QWORD qwPackedSize;
    std::int64_t time;
};

// Collects a whole walk, keyed by the UTF-8 path. A walk that fails to start gives an empty map,
// and a step that reports an error ends the loop just as the normal end does, so callers check the
// number of entries first. A path met twice keeps its last record.
std::map<std::string, WALKED> Walk(IArchiveReader& reader)
{
    std::map<std::string, WALKED> entries;
    ARCHIVEENTRY entry;
    bool ok = reader.StartWalk(CString(), true);
    // The same entry object is refilled at each step, so its values are copied out before the next
    // call. The comparisons with 0 give real bools, as brace initialization does not accept a
    // narrowing conversion.
    while (ok && reader.NextEntry(entry) == WALKSTEP::Entry)
        entries[entry.strPath.ToUtf8()] = {entry.bIsFolder != 0, entry.bInFolder != 0, entry.qwSize,
                                           entry.qwPackedSize, entry.timeModified.GetTime()};
    return entries;
}

// The row of type that a library's registration appends, with its one extension.
ARCHIVEFORMAT RowOf(void (*append)(std::vector<ARCHIVEFORMAT>&), int type, const wchar_t* extension)
{
    std::vector<ARCHIVEFORMAT> rows;
    append(rows);
    for (const ARCHIVEFORMAT& row : rows) {
        if (row.nType == type) {
            // These checks do not stop the test: the row is returned even when one fails.
            EXPECT_EQ(row.straExtensions, std::vector<CString>{extension});
            EXPECT_EQ(row.nMatch, MATCH_EXTENSIONS);
            return row;
        }
    }
    // This records a failure but returns to the caller, which is why the tests assert
    // fnCreateReader before they call it.
    ADD_FAILURE() << "no row of type " << type;
    return ARCHIVEFORMAT();
}

// A folder with two files of a known time (2020-03-04 05:06:08 UTC).
void MakeTree(const CScratchFolder& scratch)
{
    // The content is exactly 12 characters long, the size that all the walks expect for x.txt.
    scratch.WriteFile(L"t/a/b/x.txt", "twelve bytes");
    scratch.WriteFile(L"t/top.txt", "top");
    EXPECT_EQ(RunCommandIn(scratch.Path() + L"/t", {"touch", "-d", "@1583298368", "a/b/x.txt", "top.txt"}), 0);
}

// Must equal the number given to touch above. Its seconds are even (08), so it survives DOS times,
// which count in steps of two seconds; an odd second would not come back unchanged from the
// cabinet.
constexpr std::int64_t kTime = 1583298368;

} // namespace

TEST(ReaderAdapters, TarOpensOnlyWhatBeginsWithATarHeader)
{
    CScratchFolder scratch;
    MakeTree(scratch);
    const CString t = scratch.Path() + L"/t";
    // Packing "." from inside the folder is what puts "./" in front of the stored names.
    ASSERT_EQ(RunCommandIn(t, {"tar", "cf", "../dot.tar", "."}), 0);
    // An archive without members holds only zero-filled records, so it has no header at all and
    // must still open.
    ASSERT_EQ(RunCommandIn(t, {"tar", "cf", "../empty.tar", "--files-from", "/dev/null"}), 0);
    std::string damaged = CScratchFolder::ReadFile(scratch.Path() + L"/dot.tar");
    // Flipping the lowest bit turns one octal digit into another, such as 0 into 1. The field
    // stays readable as a number, but no longer matches the sum of the header.
    damaged[150] ^= 1; // the checksum field
    scratch.WriteFile(L"damaged.tar", damaged);
    // Zeros as in the empty archive, but fewer than one 512-byte record, so this must be refused.
    scratch.WriteFile(L"short.tar", std::string(100, '\0'));
    scratch.WriteFile(L"text.tar", std::string(2048, 'x'));

    const ARCHIVEFORMAT row = RowOf(AppendCoreFormats, ARCHIVE_TAR, L"TAR");
    ASSERT_TRUE(row.fnCreateReader);
    struct CASE { const wchar_t* name; bool bOpens; const wchar_t* error; } cases[] = {
        {L"dot.tar", true, L""},
        {L"empty.tar", true, L""},
        {L"damaged.tar", false, CTarArchiveReader::kErrorNotTar},
        {L"short.tar", false, CTarArchiveReader::kErrorNotTar},
        {L"text.tar", false, CTarArchiveReader::kErrorNotTar},
        {L"missing.tar", false, CTarUnpacker::kErrorOpeningFile},
    };
    // Each case gets a new reader, so an error text cannot carry over from the case before. The
    // file missing.tar is never written, which tests the open error apart from the format error.
    for (const CASE& test : cases) {
        std::unique_ptr<IArchiveReader> reader = row.fnCreateReader();
        EXPECT_EQ(reader->Open(scratch.Path() + L"/" + test.name), test.bOpens) << CString(test.name).ToUtf8();
        EXPECT_EQ(reader->GetDetailedError(), CString(test.error)) << CString(test.name).ToUtf8();
    }

    // "./" stays as tar stored it; sizes, packed sizes in records, times.
    CTarArchiveReader reader;
    ASSERT_TRUE(reader.Open(scratch.Path() + L"/dot.tar"));
    std::map<std::string, WALKED> entries = Walk(reader);
    // The five are "./", "./a/", "./a/b/" and the two files. The count is asserted first because
    // operator[] below adds a zeroed record for an absent path, and a check for false or 0 would
    // then pass by accident.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_TRUE(entries["./"].bIsFolder);
    EXPECT_FALSE(entries["./"].bInFolder);
    EXPECT_TRUE(entries["./a/b/"].bIsFolder);
    const WALKED& file = entries["./a/b/x.txt"];
    EXPECT_TRUE(file.bInFolder);
    EXPECT_EQ(file.qwSize, 12u);
    // The 12 bytes fill one whole 512-byte record.
    EXPECT_EQ(file.qwPackedSize, 512u);
    EXPECT_EQ(file.time, kTime);
    EXPECT_TRUE(reader.IsFolder(L"./a"));
}

TEST(ReaderAdapters, CabinetRowWalksWithFolderPathsAndDosTimes)
{
    CScratchFolder scratch;
    MakeTree(scratch);
    ASSERT_EQ(RunCommandIn(scratch.Path() + L"/t", {"gcab", "-c", "../t.cab", "a/b/x.txt", "top.txt"}), 0);
    scratch.WriteFile(L"text.cab", std::string(2048, 'x'));

    const ARCHIVEFORMAT row = RowOf(AppendAddFormats, ARCHIVE_CAB, L"CAB");
    ASSERT_TRUE(row.fnCreateReader);
    std::unique_ptr<IArchiveReader> bad = row.fnCreateReader();
    EXPECT_FALSE(bad->Open(scratch.Path() + L"/text.cab"));
    EXPECT_FALSE(bad->GetDetailedError().IsEmpty());

    std::unique_ptr<IArchiveReader> reader = row.fnCreateReader();
    ASSERT_TRUE(reader->Open(scratch.Path() + L"/t.cab"));
    std::map<std::string, WALKED> entries = Walk(*reader);
    // Only the two files are listed: the cabinet has no entries for a or a/b, yet IsFolder below
    // must know a/b from the file paths.
    ASSERT_EQ(entries.size(), 2u);
    const WALKED& file = entries["a/b/x.txt"];
    EXPECT_FALSE(file.bIsFolder);
    EXPECT_TRUE(file.bInFolder);
    EXPECT_EQ(file.qwSize, 12u);
    // A cabinet compresses the data of its files together and records no packed size for a single
    // file.
    EXPECT_EQ(file.qwPackedSize, 0u);
    EXPECT_EQ(file.time, kTime);
    EXPECT_FALSE(entries["top.txt"].bInFolder);
    EXPECT_TRUE(reader->IsFolder(L"a/b"));

    // The extraction scans the cabinet itself.
    const CString out = scratch.Path() + L"/out";
    ASSERT_TRUE(CreateDirectoryW(out));
    reader->PrepareUnpack(INIUNPACK(), nullptr, nullptr);
    EXPECT_TRUE(reader->UnpackArchive(out));
    EXPECT_EQ(CScratchFolder::ReadFile(out + L"/a/b/x.txt"), "twelve bytes");
}

TEST(ReaderAdapters, RarRowWalksNestedFoldersSizesAndVolumeSets)
{
    CScratchFolder scratch;
    // The folders are items of their own here, so the walk gives five entries. At 5000 bytes a
    // volume, the 12015 bytes of content need three volumes, with big.dat running into the last.
    const std::vector<RARITEM> items = {
        {"a", "", true}, {"a/b", "", true}, {"a/b/x.txt", "twelve bytes"}, {"a/big.dat", std::string(12000, 'q')},
        {"top.txt", "top"}};
    const ARCHIVEFORMAT row = RowOf(AppendAddFormats, ARCHIVE_RAR, L"RAR");
    ASSERT_TRUE(row.fnCreateReader && row.fnProbe);
    EXPECT_EQ(row.nProgramFileType, ARCHIVE_RAR);
    const CString text = scratch.WriteFile(L"text.rar", std::string(2048, 'x'));
    std::unique_ptr<IArchiveReader> bad = row.fnCreateReader();
    EXPECT_FALSE(bad->Open(text));
    EXPECT_FALSE(bad->GetDetailedError().IsEmpty());
    EXPECT_FALSE(row.fnProbe(text));

    for (int version : {4, 5}) {
        SCOPED_TRACE("RAR " + std::to_string(version));
        const std::string v = std::to_string(version);
        const CString single = MakeRar(version, scratch / CString::FromUtf8("one" + v + ".rar"), items).at(0);
        const std::vector<CString> volumes = MakeRar(version, scratch / CString::FromUtf8("set" + v + ".rar"), items, 5000);
        ASSERT_EQ(volumes.size(), 3u);
        EXPECT_TRUE(row.fnProbe(single));
        // The single archive and the set must give the same entries: big.dat, though split,
        // appears once with its full 12000 bytes.
        for (const CString& archive : {single, volumes[0]}) {
            std::unique_ptr<IArchiveReader> reader = row.fnCreateReader();
            ASSERT_TRUE(reader->Open(archive)) << reader->GetDetailedError().ToUtf8();
            std::map<std::string, WALKED> entries = Walk(*reader);
            ASSERT_EQ(entries.size(), 5u);
            // A nested folder is marked only by bInFolder in the record.
            EXPECT_TRUE(entries["a/"].bIsFolder);
            EXPECT_FALSE(entries["a/"].bInFolder);
            EXPECT_TRUE(entries["a/b/"].bIsFolder);
            EXPECT_TRUE(entries["a/b/"].bInFolder);
            const WALKED& file = entries["a/b/x.txt"];
            EXPECT_FALSE(file.bIsFolder);
            EXPECT_TRUE(file.bInFolder);
            EXPECT_EQ(file.qwSize, 12u);
            EXPECT_EQ(file.qwPackedSize, 12u);
            EXPECT_EQ(entries["a/big.dat"].qwSize, 12000u);
            EXPECT_FALSE(entries["top.txt"].bIsFolder);
            // The generator's default time, written as local DOS time.
            EXPECT_EQ(file.time, 1300000000);
        }
        // Without the last volume the file that continues there is not listed.
        ASSERT_TRUE(CScratchFolder::ReadFile(volumes[2]).size() > 0);
        // This comes last because the checks above need the full set. The next version writes
        // files under its own names.
        ASSERT_EQ(std::remove(volumes[2].ToUtf8().c_str()), 0);
        std::unique_ptr<IArchiveReader> reader = row.fnCreateReader();
        ASSERT_TRUE(reader->Open(volumes[0]));
        std::map<std::string, WALKED> entries = Walk(*reader);
        // Checked with count, since operator[] would insert the path being looked for. x.txt lies
        // wholly in the first volume and stays listed.
        EXPECT_EQ(entries.count("a/big.dat"), 0u);
        EXPECT_EQ(entries.count("a/b/x.txt"), 1u);
    }
}

TEST(ReaderAdapters, DiscImageRowWalksIso9660AndUdfWithFolderFlagsAndSizes)
{
    CScratchFolder scratch;
    MakeTree(scratch);
    // Long enough to reach past sector 16 (byte 32768), where the volume descriptors of a disc
    // image begin, so the content and not the length is what gets refused.
    scratch.WriteFile(L"text.iso", std::string(70000, 'x'));
    const ARCHIVEFORMAT row = RowOf(AppendAddFormats, ARCHIVE_ISO, L"ISO");
    ASSERT_TRUE(row.fnCreateReader);
    std::unique_ptr<IArchiveReader> bad = row.fnCreateReader();
    EXPECT_FALSE(bad->Open(scratch.Path() + L"/text.iso"));
    EXPECT_FALSE(bad->GetDetailedError().IsEmpty());
    EXPECT_FALSE(bad->StartWalk(CString(), true));

    // ISO 9660 keeps a file's size in one field, UDF in the other; the names
    // are the image's primary names.
    struct CASE { const char* option; const char* folder; const char* file; QWORD packed; } cases[] = {
        {"-l", "A/B/", "A/B/X.TXT", 12},
        {"-udf", "a/b/", "a/b/x.txt", 2048},
    };
    for (const CASE& test : cases) {
        SCOPED_TRACE(test.option);
        const CString image = scratch.Path() + L"/t.iso";
        // Both cases write the same t.iso, the second over the first; the reader of the first is
        // gone by then, as it lives for one pass of the loop.
        ASSERT_EQ(RunCommandIn(scratch.Path(), {"genisoimage", "-quiet", test.option, "-o", "t.iso", "t"}), 0);
        std::unique_ptr<IArchiveReader> reader = row.fnCreateReader();
        ASSERT_TRUE(reader->Open(image));
        std::map<std::string, WALKED> entries = Walk(*reader);
        // Two folders and two files; unlike the tar walk, the root is not listed.
        ASSERT_EQ(entries.size(), 4u);
        EXPECT_TRUE(entries[test.folder].bIsFolder);
        EXPECT_TRUE(entries[test.folder].bInFolder);
        const WALKED& file = entries[test.file];
        EXPECT_FALSE(file.bIsFolder);
        EXPECT_TRUE(file.bInFolder);
        EXPECT_EQ(file.qwSize, 12u);
        // With UDF the 12 bytes count as one full 2048-byte sector.
        EXPECT_EQ(file.qwPackedSize, test.packed);
        EXPECT_EQ(file.time, kTime);

        // The switches start cleared: PrepareUnpack hands them over.
        const CString out = scratch.Path() + L"/out-" + CString::FromUtf8(test.option + 1);
        // Skipping the dash of the option gives out-l and out-udf, so the second extraction cannot
        // pass on files left by the first.
        ASSERT_TRUE(CreateDirectoryW(out));
        reader->PrepareUnpack(INIUNPACK(), nullptr, nullptr);
        EXPECT_TRUE(reader->UnpackArchive(out));
        EXPECT_EQ(CScratchFolder::ReadFile(out + L"/" + CString::FromUtf8(test.file)), "twelve bytes");
    }
}
