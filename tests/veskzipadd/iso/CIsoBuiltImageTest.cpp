// The disc image reader over images built byte by byte: the allocation kinds
// no outside tool makes, files in several extents, and damaged structures.
#include "support/TestSupport.h"
#include "veskzipadd/iso/IsoImageBuilder.h"
#include "veskzipadd/veskzipadd.h"
#include "veskzipcore/common/ReplaceRule.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace isotest;

namespace {

// The protected parsers of single fields.
class CIsoFieldReader : public CIsoUnpacker
{
public:
    using CIsoUnpacker::GetDString;
    // The parser takes a whole directory record, so the seven date bytes are set at offset 18 of a
    // zeroed one, where ISO 9660 keeps the recording date. The 34 bytes are the 33 fixed ones and
    // a one-byte identifier, the shortest record there is.
    CTime Iso9660Time(std::vector<BYTE> seven)
    {
        std::vector<BYTE> record(34, 0);
        std::copy(seven.begin(), seven.end(), record.begin() + 18);
        return GetISO9660FileTime(record.data());
    }
    // The time that stands in for a date left at zero; the test compares against it because the
    // value differs from run to run.
    CTime OpenedAt() const { return m_timeOpened; }
};

// The first byte of a UDF name tells its coding: 16 for two bytes a character, high byte first,
// and 8 for one byte a character. An identifier that is neither gives an empty name.
TEST(IsoFieldTest, NamesAndTimes)
{
    const BYTE utf16[] = {16, 0x00, 0x41, 0x00, 0x42};
    const BYTE latin[] = {8, 0x41, 0x42};
    const BYTE unknown[] = {254, 0x41, 0x42};
    // Three bytes follow the coding byte, so the last has no partner. It is kept as the high half
    // of a character: 0x42 becomes 0x4200.
    const BYTE odd[] = {16, 0x00, 0x41, 0x42};
    EXPECT_EQ(CIsoFieldReader::GetDString(utf16, sizeof utf16), L"AB");
    EXPECT_EQ(CIsoFieldReader::GetDString(latin, sizeof latin), L"AB");
    EXPECT_EQ(CIsoFieldReader::GetDString(unknown, sizeof unknown), L"");
    EXPECT_EQ(CIsoFieldReader::GetDString(odd, sizeof odd), CString(L"A\x4200"));
    // A length of 1 covers the coding byte alone, so the letters behind it must not be read.
    EXPECT_EQ(CIsoFieldReader::GetDString(latin, 1), L"");

    CIsoFieldReader reader;
    EXPECT_EQ(reader.Iso9660Time({0, 0, 0, 0, 0, 0, 0}), reader.OpenedAt());
    // The year byte counts from 1900, so 60 is 1960, which lies before the epoch and comes back as
    // 0. The next line gets 0 for month 13, and 121 in the last one is 2021.
    EXPECT_EQ(reader.Iso9660Time({60, 1, 1, 0, 0, 0, 0}).GetTime(), 0);
    EXPECT_EQ(reader.Iso9660Time({121, 13, 1, 0, 0, 0, 0}).GetTime(), 0);
    EXPECT_EQ(reader.Iso9660Time({121, 6, 15, 12, 30, 45, 0}), CTime(2021, 6, 15, 12, 30, 45));
}

class BuiltImageTest : public ::testing::Test
{
protected:
    // A test that writes one image at a time can leave the name out; one that wants two files side
    // by side passes its own.
    CString Write(const std::string& bytes, const char* name = "image.iso")
    {
        return scratch.WriteFile(CString(name), bytes);
    }

    CScratchFolder scratch;
    CScopedHost host;
};

// The extents count splits the data over that many allocations; THREE.BIN below uses 3 for its
// 5000 bytes.
UDFNODE File(const std::string& name, const std::string& data, UDFNODE::ALLOC alloc = UDFNODE::Short, int extents = 1)
{
    UDFNODE node;
    node.name = name;
    node.data = data;
    node.alloc = alloc;
    node.extents = extents;
    return node;
}

UDFNODE Folder(const std::string& name, std::vector<UDFNODE> children, UDFNODE::ALLOC alloc = UDFNODE::Short)
{
    UDFNODE node;
    node.name = name;
    node.isFolder = true;
    node.alloc = alloc;
    node.children = std::move(children);
    return node;
}

// One tree holds every allocation kind, an empty file and a hidden one, and is read back at four
// sector sizes. RandomBytes gives the same bytes for the same length and second argument, which is
// why the expected contents can be made anew further down.
TEST_F(BuiltImageTest, UdfAllocationKindsExtractWhole)
{
    const std::string three = RandomBytes(5000, 7);
    UDFNODE hiddenFile = File("H.TXT", "hidden");
    hiddenFile.hidden = true;
    // The order of the children matters: the loop below reaches SUB as children[5], so an entry
    // put in before it would make that line change another node.
    UDFNODE root = Folder("", {File("SHORT.BIN", RandomBytes(3000, 5)),
                                     File("LONG.BIN", RandomBytes(2500, 6), UDFNODE::Long),
                                     File("EMBED.TXT", "embedded data", UDFNODE::Embedded),
                                     File("THREE.BIN", three, UDFNODE::Short, 3), File("ZERO", ""),
                                     Folder("SUB", {File("IN.TXT", "inside")}, UDFNODE::Embedded), hiddenFile});
    for (std::uint32_t sectorSize : {2048u, 512u, 4096u, 1024u}) {
        SCOPED_TRACE(sectorSize);
        UDFOPTIONS options;
        options.sectorSize = sectorSize;
        // A folder's identifiers fit in its entry only in larger blocks.
        root.children[5].alloc = sectorSize >= 512 ? UDFNODE::Embedded : UDFNODE::Short;
        const CString image = Write(BuildUdfImage(root, options));
        CIsoUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(image)) << reader.GetDetailedErrorMessage().ToUtf8();
        // The size is not handed to the reader; it has to find it from the image.
        EXPECT_EQ(reader.GetSectorSize(), sectorSize);
        // A folder per sector size, so that a file written in one round cannot pass for the output
        // of the next.
        const CString out = scratch / (L"out" + CString(std::to_string(sectorSize).c_str()));
        ASSERT_TRUE(reader.UnpackArchive(out)) << reader.GetDetailedErrorMessage().ToUtf8();
        EXPECT_EQ(CScratchFolder::ReadFile(out + L"/SHORT.BIN"), RandomBytes(3000, 5));
        EXPECT_EQ(CScratchFolder::ReadFile(out + L"/LONG.BIN"), RandomBytes(2500, 6));
        EXPECT_EQ(CScratchFolder::ReadFile(out + L"/EMBED.TXT"), "embedded data");
        EXPECT_EQ(CScratchFolder::ReadFile(out + L"/THREE.BIN"), three);
        EXPECT_EQ(CScratchFolder::ReadFile(out + L"/SUB/IN.TXT"), "inside");
        // Linux has no hidden attribute: the file keeps its name.
        EXPECT_EQ(CScratchFolder::ReadFile(out + L"/H.TXT"), "hidden");
        const FILESTATUS zero = GetFileStatus(out + L"/ZERO");
        EXPECT_TRUE(zero.bIsRegular);
        EXPECT_EQ(zero.qwSize, 0u);
        // No node here sets a time, so this is the date the builder stamps on an entry by itself.
        EXPECT_EQ(GetFileStatus(out + L"/SHORT.BIN").nModified, CTime(2021, 6, 15, 12, 30, 45).GetTime());

        ASSERT_TRUE(reader.LocateFile(L"EMBED.TXT"));
        ISOFILEFULLINFO full;
        ASSERT_TRUE(reader.GetFileFullInfo(full));
        // The text "embedded data" is 13 bytes long. It lies inside the file entry, so the packed
        // size is the same 13 and not a whole sector.
        EXPECT_EQ(full.qwSize, 13u);
        EXPECT_EQ(full.qwPackedSize, 13u); // no block recorded
        ASSERT_TRUE(reader.LocateFile(L"H.TXT"));
        ASSERT_TRUE(reader.GetFileFullInfo(full));
        EXPECT_EQ(full.bHidden, 1);
    }
}

// The flags go into the directory record as they are. Bit 0x80 says that the file goes on in the
// next record, so a file in two extents is two records of one name, the first with the bit and the
// last without it.
ISORECORD IsoFile(const std::string& name, const std::string& data, std::uint8_t flags = 0)
{
    ISORECORD record;
    record.name = name;
    record.data = data;
    record.flags = flags;
    return record;
}

ISORECORD IsoFolder(const std::string& name)
{
    ISORECORD record;
    record.name = name;
    record.isFolder = true;
    return record;
}

TEST_F(BuiltImageTest, IsoFileInTwoExtentsIsOneEntryWrittenInOrder)
{
    // 4096 bytes fill two sectors of 2048 exactly, so the second part starts on a fresh sector.
    // AFTER.TXT shows that the walk goes on correctly behind the joined pair.
    ISORECORD first = IsoFile("BIG.BIN;1", RandomBytes(4096, 8), 0x80);
    ISORECORD second = IsoFile("BIG.BIN;1", RandomBytes(1000, 9), 0);
    ISORECORD after = IsoFile("AFTER.TXT;1", "after", 0);
    const CString image = Write(BuildIsoImage({first, second, after}));
    CIsoUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(image));
    // Both arguments stand in parentheses because the preprocessor would otherwise split them at
    // the commas inside the braces. The walk asks for the record after the step: FindFile tells
    // whether there is an entry, and FindNextFileW moves to it and tells whether another follows.
    EXPECT_EQ((std::vector<CString>{L"BIG.BIN", L"AFTER.TXT"}), ([&] {
                  std::vector<CString> paths;
                  bool more = reader.FindFile();
                  while (more) {
                      more = reader.FindNextFileW();
                      ISOFILESHORTINFO r;
                      reader.GetFileShortInfo(r);
                      paths.push_back(r.strPath);
                  }
                  return paths;
              }()));
    ASSERT_TRUE(reader.LocateFile(L"BIG.BIN"));
    ISOFILEFULLINFO full;
    ASSERT_TRUE(reader.GetFileFullInfo(full));
    // The sizes of both extents are added: 4096 + 1000 = 5096.
    EXPECT_EQ(full.dwSize, 5096u);
    const CString out = scratch / L"out";
    ASSERT_TRUE(reader.UnpackArchive(out));
    // Compared inside EXPECT_TRUE, so that a mismatch does not print thousands of raw bytes.
    EXPECT_TRUE(CScratchFolder::ReadFile(out + L"/BIG.BIN") == RandomBytes(4096, 8) + RandomBytes(1000, 9));
}

// Images that open or not, and whether every entry extracts: nothing may
// crash, hang or leave a partial file.
struct DAMAGECASE
{
    const char* what;
    // A function rather than the bytes, so an image is built when its case runs and the large ones
    // are not all held at once.
    std::function<std::string()> build;
    bool opens;
    // Looked at only when the image opens; a case that does not open ends before the extraction.
    bool extracts;
    bool damaged = false; // opens with what it could read and says where it is damaged
};

// Each case goes through open, damage state, extraction and a walk over what was written. None of
// them may extract as a whole; they differ in whether the image opens and whether the damage is
// known from the listing or comes out when the data is read.
TEST_F(BuiltImageTest, DamagedImagesFailCleanly)
{
    // The changed trees below are copies of this one and reach AB.TXT as children[0] and D as
    // children[1], so the order must stay.
    const UDFNODE plain = Folder("", {File("AB.TXT", "some text"), Folder("D", {File("B.TXT", "more")})});
    // Returns a builder that runs later. It captures by value, so it holds its own copy of the
    // tree and of the change, and does not depend on the arguments still being there.
    auto udf = [](const UDFNODE& root, auto change) {
        return [=] {
            UDFOPTIONS options;
            change(options);
            return BuildUdfImage(root, options);
        };
    };
    UDFNODE looping = plain;
    UDFNODE back;
    back.name = "BACK";
    back.loopToRoot = true;
    looping.children[1].children.push_back(back);
    UDFNODE hugeFile = plain;
    // The entry claims 2^62 bytes while nine are recorded. The image still lists without damage,
    // as the case table says, and the fault shows when the file is extracted; data shifted out of
    // its partition behaves the same.
    hugeFile.children[0].size = 1ull << 62;
    UDFNODE outside = plain;
    outside.children[0].shift = 1000;
    UDFNODE hugeFolder = plain;
    hugeFolder.children[1].size = 1ull << 40;

    ISORECORD isoLoop = IsoFolder("LOOP");
    isoLoop.loopToRoot = true;
    ISORECORD isoHugeFile = IsoFile("HUGE.BIN;1", "x", 0);
    // Just below the 32-bit limit: rounding it up to whole sectors in 32 bits would wrap,
    // 0xFFFFFFF0 + 0x7FF giving 0x7EF, and the file would look small enough to fit.
    isoHugeFile.size = 0xFFFFFFF0;
    ISORECORD isoFarFile = IsoFile("FAR.BIN;1", "", 0);
    // Sector 0x7FFFFFFF of 2048 bytes begins just under 4 TiB, so the byte offset needs 64 bits to
    // be seen as past the end.
    isoFarFile.extent = 0x7FFFFFFF;
    isoFarFile.size = 10;
    ISORECORD isoHugeDir = IsoFolder("BIGDIR");
    // A multiple of 2048, namely 2097151 sectors, so the size is well formed and wrong only in
    // being larger than the image.
    isoHugeDir.size = 0xFFFFF800;
    // 5000 bytes take two sectors and 904 bytes of a third. Its padding is at most 1144 bytes, so
    // the cut of 2000 bytes in the table goes past the padding into the data.
    const std::string genuine = BuildIsoImage({IsoFile("A.TXT;1", RandomBytes(5000, 3))});

    const std::vector<DAMAGECASE> cases = {
        {"type 2 partition map", udf(plain, [](UDFOPTIONS& o) { o.mapType = 2; }), false, false},
        {"identifier padding not zero", udf(plain, [](UDFOPTIONS& o) { o.badPadding = true; }), true, false, true},
        {"anchor checksum off by one", udf(plain, [](UDFOPTIONS& o) { o.anchorChecksumDelta = 1; }), false, false},
        {"UDF folder that leads back to the root", udf(looping, [](UDFOPTIONS&) {}), true, false, true},
        {"UDF file larger than its extents", udf(hugeFile, [](UDFOPTIONS&) {}), true, false},
        {"UDF folder larger than the image", udf(hugeFolder, [](UDFOPTIONS&) {}), true, false, true},
        {"UDF data outside its partition", udf(outside, [](UDFOPTIONS&) {}), true, false},
        {"UDF image cut short", [=] { return udf(plain, [](UDFOPTIONS&) {})().substr(0, 300 * 2048); }, true, false,
         true},
        {"UDF image cut inside its last block",
         [=] {
             const std::string whole = udf(plain, [](UDFOPTIONS&) {})();
             // 3048 bytes are dropped, which is no multiple of 2048, so the cut does not fall on a
             // block boundary.
             return whole.substr(0, whole.size() - 2048 - 1000);
         },
         true, false, true},
        {"ISO folder that leads back to the root", [=] { return BuildIsoImage({isoLoop, IsoFile("A.TXT;1", "a")}); },
         true, false, true},
        {"ISO file larger than the image", [=] { return BuildIsoImage({isoHugeFile}); }, true, false, true},
        {"ISO file far beyond the image", [=] { return BuildIsoImage({isoFarFile}); }, true, false, true},
        {"ISO folder larger than the image", [=] { return BuildIsoImage({isoHugeDir}); }, true, false, true},
        {"ISO image cut inside a file", [=] { return genuine.substr(0, genuine.size() - 2000); }, true, false, true},
        {"ISO image cut before its root", [=] { return genuine.substr(0, 18 * 2048 + 10); }, true, false, true},
        {"no image at all", [] { return RandomBytes(100000, 11); }, false, false},
    };
    for (const DAMAGECASE& c : cases) {
        SCOPED_TRACE(c.what);
        const CString image = Write(c.build());
        CIsoUnpacker reader;
        const bool opened = reader.OpenArchive(image);
        EXPECT_EQ(opened, c.opens) << reader.GetDetailedErrorMessage().ToUtf8();
        if (!opened) {
            EXPECT_TRUE(reader.IsDetailedError());
            continue;
        }
        EXPECT_EQ(reader.IsDamaged(), c.damaged) << reader.GetDamageText().ToUtf8();
        (void)reader.GetArchiveOutputInfo();
        const CString out = scratch / L"out";
        const bool extracted = reader.UnpackArchive(out);
        EXPECT_EQ(extracted, c.extracts) << reader.GetDetailedErrorMessage().ToUtf8();
        // The error text is asked for only if there is an entry to fail on; an image that lists
        // nothing is left out of this check.
        if (!extracted && reader.FindFile()) {
            EXPECT_TRUE(reader.IsDetailedError());
        }
        // A file that failed is not there at all, and nothing temporary is left.
        WalkFolder(out, [&](const CString& path, const FOLDERITEM& item) {
            // Find gives the position of the match, so 0 means a name that starts with the prefix
            // of the temporary files.
            EXPECT_NE(item.strName.Find(L".vesk-"), 0) << path.ToUtf8();
            if (item.bIsRegular) {
                // Cuts the target folder and the slash after it, which leaves the path as the
                // archive lists it: "D/B.TXT" for a file in D.
                EXPECT_TRUE(reader.LocateFile(path.Mid(out.GetLength() + 1))) << path.ToUtf8();
                ISOFILEFULLINFO full;
                reader.GetFileFullInfo(full);
                // ISO 9660 sizes come in dwSize and UDF sizes in qwSize, the other being 0, so the
                // sum serves both kinds of image.
                EXPECT_EQ(GetFileStatus(path).qwSize, full.qwSize + full.dwSize) << path.ToUtf8();
            }
            return true;
        });
        // The cases share one output folder; what one leaves would otherwise be measured against
        // the next image.
        RunCommand({"rm", "-rf", out.ToUtf8()});
    }
}

TEST_F(BuiltImageTest, DataPastTheEndFailsTheBatchButTheOthersAreWritten)
{
    ISORECORD far = IsoFile("FAR.BIN;1", "", 0);
    far.extent = 0x7FFFFFFF;
    far.size = 10;
    // The bad record stands between two good ones, so the test sees both that earlier files stay
    // and that later ones are still written.
    const CString image = Write(BuildIsoImage({IsoFile("A.TXT;1", "a"), far, IsoFile("Z.TXT;1", "z")}));
    CIsoUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(image));
    const CString out = scratch / L"out";
    EXPECT_FALSE(reader.UnpackArchive(out));
    // Data past the image's end is damage: the file is not listed.
    EXPECT_EQ(reader.GetDetailedErrorMessage(),
              L"(The archive is damaged after \"A.TXT\": the data of \"FAR.BIN\" lies past the image's end.)");
    EXPECT_EQ(CScratchFolder::ReadFile(out + L"/A.TXT"), "a");
    EXPECT_EQ(CScratchFolder::ReadFile(out + L"/Z.TXT"), "z");
    EXPECT_FALSE(PathExists(out + L"/FAR.BIN"));
}

// What is a folder is said by the flag of its record (UDF: of its file
// identifier), whatever its file entry claims; and a file recorded before a
// folder of its name keeps its place while the folder's entries say that a
// file stands where they go.
TEST_F(BuiltImageTest, RecordFlagsMakeFoldersAndAFileInTheWayIsSaid)
{
    UDFNODE folder = Folder("D", {File("IN.TXT", "in")});
    // Both nodes get a file entry of the opposite kind: the folder's says file and the file's says
    // folder. The reader must follow the identifier's flag and not count the mismatch as damage.
    folder.otherEntryType = true;
    UDFNODE file = File("F.TXT", "data");
    file.otherEntryType = true;
    const CString udf = Write(BuildUdfImage(Folder("", {folder, file})), "flags.iso");
    CIsoUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(udf)) << reader.GetDetailedErrorMessage().ToUtf8();
    EXPECT_FALSE(reader.IsDamaged()) << reader.GetDamageText().ToUtf8();
    EXPECT_TRUE(reader.IsFolder(L"D"));
    EXPECT_FALSE(reader.IsFolder(L"F.TXT"));
    const CString out = scratch / L"flags";
    EXPECT_TRUE(reader.UnpackArchive(out)) << reader.GetDetailedErrorMessage().ToUtf8();
    EXPECT_EQ(CScratchFolder::ReadFile(out + L"/D/IN.TXT"), "in");
    EXPECT_EQ(CScratchFolder::ReadFile(out + L"/F.TXT"), "data");

    ISORECORD x = IsoFolder("X");
    x.children = {IsoFile("IN.TXT;1", "in")};
    // "X.;1" loses its version and then the dot, so it is shown as "X", the name of the folder
    // recorded after it. The file is written first and keeps the name; IN.TXT then has no folder
    // to go to, and Z.TXT shows that the batch goes on.
    const CString iso = Write(BuildIsoImage({IsoFile("X.;1", "the file"), x, IsoFile("Z.TXT;1", "z")}), "x.iso");
    ASSERT_TRUE(reader.OpenArchive(iso));
    const CString clash = scratch / L"clash";
    EXPECT_FALSE(reader.UnpackArchive(clash));
    EXPECT_EQ(reader.GetDetailedErrorMessage(), kReplaceTextFileInTheWay);
    EXPECT_EQ(CScratchFolder::ReadFile(clash + L"/X"), "the file");
    EXPECT_EQ(CScratchFolder::ReadFile(clash + L"/Z.TXT"), "z");
}

TEST_F(BuiltImageTest, UnsafeNamesStayInsideTheTarget)
{
    // The entry named ".." comes first, so D/OK being written shows that its refusal does not end
    // the batch.
    UDFNODE root = Folder("", {File("..", "up"), Folder("D", {File("OK", "ok")})});
    const CString image = Write(BuildUdfImage(root));
    CIsoUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(image));
    const CString out = scratch / L"deep/out";
    EXPECT_FALSE(reader.UnpackArchive(out));
    EXPECT_EQ(CScratchFolder::ReadFile(out + L"/D/OK"), "ok");
    EXPECT_FALSE(PathExists(scratch / L"deep/up"));
}

} // namespace

namespace {

TEST_F(BuiltImageTest, WhatIsNoImageDoesNotOpen)
{
    const CString fifo = scratch / L"fifo.iso";
    // Nothing writes to this FIFO, so a plain blocking open for reading would wait for good and
    // the test would hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.ToUtf8().c_str(), 0600), 0);
    ASSERT_TRUE(CreateDirectoryW(scratch / L"folder.iso"));
    // A FIFO is not waited on.
    for (const CString& path : {fifo, scratch / L"folder.iso", scratch / L"missing.iso", CString()}) {
        SCOPED_TRACE(path.ToUtf8());
        CIsoUnpacker reader;
        EXPECT_FALSE(reader.OpenArchive(path));
        EXPECT_TRUE(reader.IsDetailedError());
        // After a failed open the reader must answer further calls with false, and the unpack must
        // not even create its target folder.
        EXPECT_FALSE(reader.FindFile());
        EXPECT_FALSE(reader.UnpackArchive(scratch / L"out"));
    }
    EXPECT_FALSE(PathExists(scratch / L"out"));
}

} // namespace

namespace {

// Progress window that posts a stop while the named file is being written.
class CStoppingProgress : public CWnd
{
public:
    CString stopAt;
    std::vector<WPARAM> percents;
    // The name comes as a pointer in lParam, which may be null, so it is tested before it is read.
    // The stop is posted, not sent: it waits in the queue until the copy pumps messages, and so
    // arrives in the middle of the file.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_UNPACK_PROGRESS)
            return 0;
        percents.push_back(wParam);
        if (lParam && CString(reinterpret_cast<const wchar_t*>(lParam)) == stopAt)
            PostMessage(WM_UNPACK_STOP);
        return 0;
    }
};

TEST_F(BuiltImageTest, AnInterruptionLeavesNoPartialFile)
{
    // Over 256 KiB, so the copy pumps between blocks.
    const std::string big = RandomBytes(700000, 12);
    const CString image = Write(BuildIsoImage({IsoFile("A.TXT;1", "a"), IsoFile("BIG.BIN;1", big),
                                               IsoFile("Z.TXT;1", "z")}));
    // The answer goes to the question whether to interrupt: No lets the same copy finish and the
    // unpack succeed, Yes drops the file in work and ends the batch.
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        CIsoUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(image));
        CStoppingProgress progress;
        progress.stopAt = L"BIG.BIN";
        reader.SetHandleDialogProgress(progress.GetSafeHwnd());
        host.host.boxAnswers = {answer};
        const CString out = scratch / (answer == IDYES ? L"yes" : L"no");
        EXPECT_EQ(reader.UnpackArchive(out), answer == IDNO);
        // Must be an ASSERT: back() on an empty list is undefined.
        ASSERT_FALSE(host.host.asked.empty());
        EXPECT_EQ(host.host.asked.back().strText, L"Interrupt the unpack?");
        EXPECT_EQ(CScratchFolder::ReadFile(out + L"/A.TXT"), "a");
        if (answer == IDYES) {
            EXPECT_FALSE(PathExists(out + L"/BIG.BIN"));
            EXPECT_FALSE(PathExists(out + L"/Z.TXT")); // the batch ends there
        } else {
            EXPECT_TRUE(CScratchFolder::ReadFile(out + L"/BIG.BIN") == big);
            EXPECT_EQ(CScratchFolder::ReadFile(out + L"/Z.TXT"), "z");
        }
        EXPECT_FALSE(progress.percents.empty());
        // Cleared so that the next round cannot pass on the question asked in this one.
        host.host.asked.clear();
    }
}

} // namespace
