// The disc image reader over images made by genisoimage and mkudffs at test
// time (and xorriso's), checked against isoinfo, bsdtar and 7z.
#include "support/TestSupport.h"
#include "veskzipadd/veskzipadd.h"
#include "veskzipcore/common/ReplaceRule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <unistd.h>

namespace {

// The walk's paths, in order.
std::vector<std::string> ListPaths(CIsoUnpacker& reader)
{
    std::vector<std::string> paths;
    // FindFile tells whether there is a first entry without handing it out. FindNextFileW moves to
    // it and returns whether another follows, so the record is read after the step, and the last
    // entry is still taken when the step returns false.
    bool more = reader.FindFile();
    while (more) {
        more = reader.FindNextFileW();
        ISOFILESHORTINFO record;
        if (!reader.GetFileShortInfo(record))
            break;
        paths.push_back(record.strPath.ToUtf8());
    }
    return paths;
}

bool SameTrees(const CString& a, const CString& b, std::string* diff)
{
    // diff ends with 0 only when the trees are equal; a difference and a failure to run both count
    // as unequal, and the output says which.
    return RunCommand({"diff", "-r", a.ToUtf8(), b.ToUtf8()}, diff) == 0;
}

// The primary tree's paths as isoinfo lists them, shown as the reader shows
// them (no ";1", and then no "." at the end), sorted.
std::vector<std::string> IsoinfoPaths(const CString& image)
{
    std::string listing;
    EXPECT_EQ(RunCommand({"isoinfo", "-f", "-i", image.ToUtf8()}, &listing), 0);
    std::vector<std::string> paths;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        // Example: "/DOCS/B.;1" becomes "/DOCS/B." and then "/DOCS/B". The dot goes only where a
        // version went, so a folder's name is left as listed.
        if (line.size() > 2 && line.ends_with(";1")) {
            line.resize(line.size() - 2);
            if (!line.empty() && line.back() == '.')
                line.pop_back();
        }
        // isoinfo starts its paths with a slash, which the reader's paths do not have.
        paths.push_back(line.substr(1));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// C.BIN (1000 bytes), DOCS/A.TXT (100), DOCS/B (200) and the empty folder EMPTY.
class IsoImageTest : public ::testing::Test
{
protected:
    // The files differ in size and in content, so one taken for another shows up in either. The
    // two in DOCS add up to the 300 bytes that the information texts below expect.
    void SetUp() override
    {
        scratch.WriteFile(L"src/C.BIN", RandomBytes(1000, 1));
        scratch.WriteFile(L"src/DOCS/A.TXT", RandomBytes(100, 2));
        scratch.WriteFile(L"src/DOCS/B", RandomBytes(200, 3));
        ASSERT_TRUE(CreateDirectoryW(scratch / L"src/EMPTY"));
    }

    // The options go before the source folder, whose contents become the root of the image; "src"
    // itself is no entry. Whoever adds a file to the source changes the listings and sums expected
    // in several tests.
    CString MakeImage(const std::string& name, std::vector<std::string> options)
    {
        const CString image = scratch / CString(name.c_str());
        std::vector<std::string> argv = {"genisoimage", "-quiet", "-o", image.ToUtf8()};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back((scratch / L"src").ToUtf8());
        std::string output;
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to
        // return one. After a failed run the path comes back all the same and the open in the
        // caller fails.
        EXPECT_EQ(RunCommand(argv, &output), 0) << output;
        return image;
    }

    CScratchFolder scratch;
    CScopedHost host;
};

// The second image carries Joliet and Rock Ridge names as well, and the expected listing is the
// same for both: the reader shows the primary names.
TEST_F(IsoImageTest, Iso9660ListsThePrimaryTreeAndExtractsLikeBsdtar)
{
    for (const auto& [name, options] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"plain.iso", {}}, {"jr.iso", {"-J", "-R"}}}) {
        SCOPED_TRACE(name);
        const CString image = MakeImage(name, options);
        CIsoUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(image)) << reader.GetDetailedErrorMessage().ToUtf8();
        EXPECT_TRUE(reader.IsIso9660());
        EXPECT_FALSE(reader.IsUdf());
        EXPECT_EQ(ListPaths(reader), (std::vector<std::string>{"C.BIN", "DOCS", "DOCS/A.TXT", "DOCS/B", "EMPTY"}));

        // Looked up in small letters, found in capitals: the search ignores case, and the record
        // gives the path as the image has it.
        ASSERT_TRUE(reader.LocateFile(L"docs/a.txt"));
        ISOFILEFULLINFO full;
        ASSERT_TRUE(reader.GetFileFullInfo(full));
        EXPECT_EQ(full.strPath, L"DOCS/A.TXT");
        EXPECT_EQ(full.strFileName, L"A.TXT");
        EXPECT_EQ(full.strTitle, L"A");
        EXPECT_EQ(full.strExtension, L"TXT");
        EXPECT_EQ(full.bInFolder, 1);
        EXPECT_EQ(full.bIsFolder, 0);
        EXPECT_EQ(full.dwSize, 100u);
        // For ISO 9660 the size stands in dwSize and the 64-bit fields stay 0; the UDF test below
        // expects the reverse.
        EXPECT_EQ(full.qwSize, 0u);
        EXPECT_EQ(full.qwPackedSize, 0u);
        EXPECT_NE(full.timeModified.GetTime(), 0);
        EXPECT_TRUE(reader.IsFolder(L"DOCS"));
        // The beginning of a folder's name is no match; the whole name has to agree.
        EXPECT_FALSE(reader.IsFolder(L"DOC"));
        EXPECT_FALSE(reader.IsFolder(L"DOCS/A.TXT"));
        EXPECT_EQ(reader.GetFileOutputInfo(L"NOPE"), L"");
        EXPECT_EQ(reader.GetFolderOutputInfo(L"DOCS"),
                  L"Files - 2, Folders - 0, Size - 300 bytes, Packed - 300 bytes, Ratio - 100%");

        // Whole, by folder and by file: the same trees bsdtar writes.
        const std::vector<std::pair<std::string, std::function<bool(const CString&)>>> ways = {
            {"", [&](const CString& out) { return reader.UnpackArchive(out); }},
            {"DOCS", [&](const CString& out) { return reader.UnpackFolder(L"DOCS", out); }},
            {"EMPTY", [&](const CString& out) { return reader.UnpackFolder(L"EMPTY", out); }},
            {"DOCS/B", [&](const CString& out) { return reader.UnpackFile(L"DOCS/B", out); }},
        };
        // An empty name stands for the whole archive, and bsdtar then gets no path argument. The
        // folders and the single file are compared with their paths, so DOCS/B must arrive inside
        // DOCS.
        for (const auto& [what, unpack] : ways) {
            SCOPED_TRACE(what);
            // The output folders are told apart by the length of the name alone: 0, 4, 5 and 6
            // here. A further way whose name has one of these lengths would write into a folder
            // already used.
            const CString ours = scratch / CString((name + "-ours-" + std::to_string(what.size())).c_str());
            const CString theirs = scratch / CString((name + "-bsdtar-" + std::to_string(what.size())).c_str());
            // bsdtar changes into the folder given with -C, so it has to be there first.
            ASSERT_TRUE(CreateDirectoryW(ours) && CreateDirectoryW(theirs));
            EXPECT_TRUE(unpack(ours)) << reader.GetDetailedErrorMessage().ToUtf8();
            std::vector<std::string> argv = {"bsdtar", "-xf", image.ToUtf8(), "-C", theirs.ToUtf8()};
            if (!what.empty())
                argv.push_back(what);
            ASSERT_EQ(RunCommand(argv), 0);
            std::string diff;
            EXPECT_TRUE(SameTrees(ours, theirs, &diff)) << diff;
        }
        // "-ours-0" is the output of the whole archive, whose name is empty. Asked for on its own
        // because a comparison of trees also passes when both lack the folder.
        EXPECT_TRUE(IsFolderPath(scratch / CString((name + "-ours-0/EMPTY").c_str())));
        EXPECT_TRUE(reader.CloseArchive());
    }
}

TEST_F(IsoImageTest, NamesMatchIsoinfo)
{
    const CString image = MakeImage("plain.iso", {});
    CIsoUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(image));
    std::vector<std::string> ours = ListPaths(reader);
    // Sorted as IsoinfoPaths sorts its result; the names are compared here, not the order of the
    // walk.
    std::sort(ours.begin(), ours.end());
    EXPECT_EQ(ours, IsoinfoPaths(image));
}

// Sets the extent of the directory record with this file identifier (both
// byte orders) far past the image's end.
void PointExtentPastTheEnd(std::string& image, const std::string& identifier)
{
    // Takes the first match in the image. Joliet stores its names with two bytes a character, so a
    // search for the plain text does not hit the Joliet copy of the record.
    const std::size_t name = image.find(identifier);
    // A failed ASSERT leaves this function only, not the test that called it; the failure is
    // recorded and the image stays unchanged.
    ASSERT_NE(name, std::string::npos) << identifier;
    // The identifier starts 33 bytes into its directory record, and the byte before it holds its
    // length. Checking that length makes sure that the match is a record's identifier and not the
    // same text elsewhere.
    const std::size_t record = name - 33;
    ASSERT_EQ(static_cast<std::size_t>(image[record + 32]), identifier.size());
    const std::uint32_t far = 0x00FFFFF0;
    // The extent is stored twice: low byte first at offsets 2 to 5 and high byte first at 6 to 9.
    // In the first round the low byte 0xF0 goes to offsets 2 and 9. Both copies have to agree, or
    // the record would be wrong in another way than the one tested.
    for (int i = 0; i < 4; ++i) {
        image[record + 2 + i] = static_cast<char>(far >> (8 * i));
        image[record + 9 - i] = static_cast<char>(far >> (8 * i));
    }
}

// A tree with a symbolic link, an empty file and folders nested deeper than
// eight levels, as two makers write it with Rock Ridge and Joliet
// (genisoimage relocates the deep folders and leaves an empty file in their
// place), and once more with the empty entries' extents pointing far past
// the image, as some makers record them. The reader lists the primary tree
// as isoinfo does and extracts it whole: every regular file of the source
// equals the one file of its primary name.
TEST_F(IsoImageTest, RockRidgeImagesOfOtherMakersExtractWhole)
{
    const std::map<std::string, std::string> files = {
        {"hello.txt", RandomBytes(3000, 21)},
        {"empty.txt", ""},
        {"d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/deep.txt", RandomBytes(500, 22)},
    };
    for (const auto& [path, data] : files)
        scratch.WriteFile(L"rr/" + CString::FromUtf8(path), data);
    ASSERT_EQ(::symlink("hello.txt", (scratch / L"rr/link").ToUtf8().c_str()), 0);

    struct MAKER
    {
        const char* name;
        std::vector<std::string> argv;
        bool farExtents;
    };
    // The third row runs the first maker again and then changes the image, so it differs from the
    // first in the extents of the empty entries and nothing else.
    const MAKER makers[] = {
        {"genisoimage", {"genisoimage", "-quiet", "-R", "-J"}, false},
        {"xorriso", {"xorriso", "-as", "mkisofs", "-quiet", "-R", "-J"}, false},
        {"genisoimage, empty entries pointing past the end", {"genisoimage", "-quiet", "-R", "-J"}, true},
    };
    for (const MAKER& maker : makers) {
        SCOPED_TRACE(maker.name);
        const CString image = scratch / L"rr.iso";
        std::vector<std::string> argv = maker.argv;
        argv.insert(argv.end(), {"-o", image.ToUtf8(), (scratch / L"rr").ToUtf8()});
        std::string output;
        ASSERT_EQ(RunCommand(argv, &output), 0) << output;
        // The primary names are in capitals, and a name without an extension is recorded with a
        // dot, hence "LINK.;1" for link.
        if (maker.farExtents) {
            std::string bytes = CScratchFolder::ReadFile(image);
            PointExtentPastTheEnd(bytes, "LINK.;1");
            PointExtentPastTheEnd(bytes, "EMPTY.TXT;1");
            scratch.WriteFile(L"rr.iso", bytes);
        }

        CIsoUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(image)) << reader.GetDetailedErrorMessage().ToUtf8();
        // An entry of no bytes has no data to miss, so an extent past the end must not count as
        // damage when the size is 0.
        EXPECT_FALSE(reader.IsDamaged()) << reader.GetDamageText().ToUtf8();
        std::vector<std::string> listed = ListPaths(reader);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, IsoinfoPaths(image));

        const CString out = scratch / L"out";
        RunCommand({"rm", "-rf", out.ToUtf8()});
        EXPECT_TRUE(reader.UnpackArchive(out)) << reader.GetDetailedErrorMessage().ToUtf8();
        // Keyed by file name without the folder, because the deep folders may stand elsewhere in
        // the primary tree. The contents are collected in a list, so a file written twice is seen
        // as well.
        std::map<std::string, std::vector<std::string>> written; // primary name -> contents
        for (const auto& item : std::filesystem::recursive_directory_iterator(out.ToUtf8())) {
            if (item.is_regular_file())
                written[item.path().filename().string()].push_back(
                    CScratchFolder::ReadFile(CString::FromUtf8(item.path().string())));
        }
        for (const auto& [path, data] : files) {
            // For a path without a slash rfind returns npos, and adding 1 wraps to 0, so the whole
            // name is taken: "hello.txt" gives "HELLO.TXT", and the deep path gives "DEEP.TXT".
            std::string primary = path.substr(path.rfind('/') + 1);
            std::transform(primary.begin(), primary.end(), primary.begin(), ::toupper);
            // Expects exactly one content. A name that was not written gets an empty list from
            // operator[], which fails the comparison instead of throwing.
            EXPECT_EQ(written[primary], std::vector<std::string>{data}) << primary;
        }
        // The link is an empty file of the primary tree.
        EXPECT_EQ(written["LINK"], std::vector<std::string>{""});
    }
}

// The primary tree may hold a file and a folder under one name (the file
// "x" recorded as "X.;1", the folder "X" as "X"): the later entry meets the
// replace rule as any entry whose target is taken, so the folder and what
// it holds are written and the file fails with the rule's text; the
// extraction goes on after it.
TEST_F(IsoImageTest, AFileAndAFolderOfOneNameMeetTheReplaceRule)
{
    scratch.WriteFile(L"clash/x", "the file");
    scratch.WriteFile(L"clash/X/IN.TXT", "inside");
    scratch.WriteFile(L"clash/Z.TXT", "last");
    const CString image = scratch / L"clash.iso";
    ASSERT_EQ(RunCommand({"genisoimage", "-quiet", "-R", "-J", "-o", image.ToUtf8(), (scratch / L"clash").ToUtf8()}),
              0);
    CIsoUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(image));
    // The folder and what it holds come before the file of the same name, so the file is the one
    // that finds its place taken. In the other order the file would stand and the folder's entries
    // would fail.
    EXPECT_EQ(ListPaths(reader), (std::vector<std::string>{"X", "X/IN.TXT", "X", "Z.TXT"}));
    INIUNPACK ini;
    // Asking is switched on to show that it makes no difference here: a file cannot replace a
    // folder, so the unpack fails with the rule's text and no message box appears.
    ini.bAskBeforeOverwriting = 1;
    reader.SetIni(ini);
    const CString out = scratch / L"out";
    EXPECT_FALSE(reader.UnpackArchive(out));
    EXPECT_EQ(reader.GetDetailedErrorMessage(), kReplaceTextFolderInTheWay);
    EXPECT_EQ(CScratchFolder::ReadFile(out + L"/X/IN.TXT"), "inside");
    EXPECT_EQ(CScratchFolder::ReadFile(out + L"/Z.TXT"), "last");
    EXPECT_TRUE(host.host.asked.empty());
}

TEST_F(IsoImageTest, InformationTexts)
{
    scratch.WriteFile(L"two/A/ONE.TXT", RandomBytes(100, 4));
    scratch.WriteFile(L"two/A/TWO.TXT", RandomBytes(200, 5));
    const CString image = scratch / L"two.iso";
    ASSERT_EQ(RunCommand({"genisoimage", "-quiet", "-o", image.ToUtf8(), (scratch / L"two").ToUtf8()}), 0);
    CIsoUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(image));
    // The archive counts A as a folder; the text for A counts what lies inside it and so gives 0
    // folders. The size is 100 + 200 in both.
    EXPECT_EQ(reader.GetArchiveOutputInfo(),
              L"Files - 2, Folders - 1, Size - 300 bytes, Packed - 300 bytes, Ratio - 100%");
    EXPECT_EQ(reader.GetFolderOutputInfo(L"A"),
              L"Files - 2, Folders - 0, Size - 300 bytes, Packed - 300 bytes, Ratio - 100%");

    scratch.WriteFile(L"zero/ZERO.TXT", "");
    const CString zeroImage = scratch / L"zero.iso";
    ASSERT_EQ(RunCommand({"genisoimage", "-quiet", "-o", zeroImage.ToUtf8(), (scratch / L"zero").ToUtf8()}), 0);
    // The same reader opens a second image without a close in between; the texts must then come
    // from the new one.
    ASSERT_TRUE(reader.OpenArchive(zeroImage));
    const std::string zero = reader.GetFileOutputInfo(L"ZERO.TXT").ToUtf8();
    EXPECT_TRUE(zero.starts_with("Modified - ")) << zero;
    // With a size of 0 there is nothing to divide by, and the ratio is given as 0%. The date
    // varies from run to run, so the start and the end of the text are checked apart. ISO 9660
    // records carry no access time, hence no "Accessed".
    EXPECT_TRUE(zero.ends_with(", Size - 0 bytes, Packed - 0 bytes, Ratio - 0%")) << zero;
    EXPECT_EQ(zero.find("Accessed"), std::string::npos);
}

// Size and packed size per path from `7z l -slt -tUdf`.
std::map<std::string, std::pair<std::string, std::string>> SevenZipSizes(const CString& image)
{
    std::string output;
    // The exit code is not looked at: if 7z fails, the map lacks the paths and the at() of the
    // caller throws.
    RunCommand({"7z", "l", "-slt", "-tUdf", image.ToUtf8()}, &output);
    std::map<std::string, std::pair<std::string, std::string>> sizes;
    std::istringstream lines(output);
    std::string path;
    for (std::string line; std::getline(lines, line);) {
        // The path comes before the sizes of its entry, so it is remembered for the lines that
        // follow. The prefixes are matched at the start of the line, which keeps "Packed Size = "
        // from being taken for "Size = ". The lengths cut off are 7, 7 and 14.
        if (line.starts_with("Path = "))
            path = line.substr(7);
        else if (line.starts_with("Size = "))
            sizes[path].first = line.substr(7);
        else if (line.starts_with("Packed Size = "))
            sizes[path].second = line.substr(14);
    }
    return sizes;
}

// The image holds an ISO 9660 tree and a UDF tree over the same files, and the reader must choose
// UDF. The sizes then come in qwSize, and the packed size counts whole sectors of 2048 bytes.
TEST_F(IsoImageTest, UdfBridgeImageReadsAsUdfLike7z)
{
    const CString image = MakeImage("udf.iso", {"-udf"});
    CIsoUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(image)) << reader.GetDetailedErrorMessage().ToUtf8();
    EXPECT_TRUE(reader.IsUdf());
    EXPECT_EQ(reader.GetSectorSize(), 2048u);
    EXPECT_EQ(ListPaths(reader), (std::vector<std::string>{"C.BIN", "DOCS", "DOCS/A.TXT", "DOCS/B", "EMPTY"}));

    const auto theirs = SevenZipSizes(image);
    for (const char* path : {"C.BIN", "DOCS/A.TXT", "DOCS/B"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(reader.LocateFile(CString(path)));
        ISOFILEFULLINFO full;
        ASSERT_TRUE(reader.GetFileFullInfo(full));
        EXPECT_EQ(full.dwSize, 0u);
        EXPECT_EQ(std::to_string(full.qwSize), theirs.at(path).first);
        EXPECT_EQ(std::to_string(full.qwPackedSize), theirs.at(path).second);
        EXPECT_NE(full.timeAccessed.GetTime(), 0);
    }
    const std::string text = reader.GetFileOutputInfo(L"C.BIN").ToUtf8();
    EXPECT_TRUE(text.starts_with("Modified - ")) << text;
    EXPECT_NE(text.find(", Accessed - "), std::string::npos) << text;
    // The ratio is packed to real size, rounded down: 2048 * 100 / 1000 = 204.8 gives 204%. For
    // the archive three files take a sector each, 3 * 2048 = 6144, and 614400 / 1300 = 472.6 gives
    // 472%.
    EXPECT_TRUE(text.ends_with(", Size - 1 000 bytes, Packed - 2 048 bytes, Ratio - 204%")) << text;
    EXPECT_EQ(reader.GetArchiveOutputInfo(),
              L"Files - 3, Folders - 2, Size - 1 300 bytes, Packed - 6 144 bytes, Ratio - 472%");

    const CString ours = scratch / L"ours";
    const CString theirsOut = scratch / L"7z";
    ASSERT_TRUE(reader.UnpackArchive(ours)) << reader.GetDetailedErrorMessage().ToUtf8();
    // 7z takes the output folder joined to -o without a space. The type is given so that it reads
    // the UDF tree, as the reader does, and not the ISO 9660 one.
    ASSERT_EQ(RunCommand({"7z", "x", "-tUdf", "-bd", "-y", "-o" + theirsOut.ToUtf8(), image.ToUtf8()}), 0);
    std::string diff;
    EXPECT_TRUE(SameTrees(ours, theirsOut, &diff)) << diff;
}

TEST_F(IsoImageTest, EmptyMkudffsImagesOpenWithNoEntries)
{
    for (const char* blockSize : {"512", "2048", "4096"}) {
        SCOPED_TRACE(blockSize);
        const CString image = scratch / (CString(L"udf-") + CString(blockSize) + L".img");
        // mkudffs formats a file that is already there, so truncate first makes one of the wanted
        // size, filled with zeros.
        ASSERT_EQ(RunCommand({"truncate", "-s", "2M", image.ToUtf8()}), 0);
        std::string output;
        ASSERT_EQ(RunCommand({"mkudffs", "--udfrev=1.02", std::string("--blocksize=") + blockSize, image.ToUtf8()},
                             &output),
                  0)
            << output;
        CIsoUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(image)) << reader.GetDetailedErrorMessage().ToUtf8();
        EXPECT_TRUE(reader.IsUdf());
        EXPECT_EQ(reader.GetSectorSize(), static_cast<DWORD>(std::stoul(blockSize)));
        EXPECT_FALSE(reader.FindFile());
        // A step without an entry must return false as well, not move into a list that is empty.
        EXPECT_FALSE(reader.FindNextFileW());
        EXPECT_EQ(reader.GetArchiveOutputInfo(),
                  L"Files - 0, Folders - 0, Size - 0 bytes, Packed - 0 bytes, Ratio - 0%");
    }
    // Its default revision writes extended file entries, which are not read.
    const CString image = scratch / L"udf-default.img";
    ASSERT_EQ(RunCommand({"truncate", "-s", "2M", image.ToUtf8()}), 0);
    ASSERT_EQ(RunCommand({"mkudffs", image.ToUtf8()}), 0);
    CIsoUnpacker reader;
    EXPECT_FALSE(reader.OpenArchive(image));
    EXPECT_TRUE(reader.IsDetailedError());
}

TEST_F(IsoImageTest, PathOptionsAndTheReplaceRule)
{
    const CString image = MakeImage("plain.iso", {});
    CIsoUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(image));
    const CString out = scratch / L"out";

    INIUNPACK ini;
    ini.bFilesWithoutPaths = 1;
    reader.SetIni(ini);
    // The folder part is dropped: DOCS/A.TXT lands as A.TXT right in the target.
    ASSERT_TRUE(reader.UnpackFile(L"DOCS/A.TXT", out));
    EXPECT_EQ(CScratchFolder::ReadFile(out + L"/A.TXT"), RandomBytes(100, 2));

    // Starts from fresh settings, so the option set before is off again and one option is tested
    // at a time.
    ini = INIUNPACK();
    ini.bFoldersWithoutPaths = 1;
    reader.SetIni(ini);
    // The folder that was asked for keeps its own name, so B arrives in f/DOCS.
    ASSERT_TRUE(reader.UnpackFolder(L"DOCS", out + L"/f"));
    EXPECT_EQ(CScratchFolder::ReadFile(out + L"/f/DOCS/B"), RandomBytes(200, 3));

    ini = INIUNPACK();
    ini.bArchivesWithoutPaths = 1;
    reader.SetIni(ini);
    ASSERT_TRUE(reader.UnpackArchive(out + L"/flat"));
    EXPECT_EQ(CScratchFolder::ReadFile(out + L"/flat/B"), RandomBytes(200, 3));
    // Without paths the files of all folders land side by side, and an empty folder has nothing to
    // leave behind.
    EXPECT_FALSE(PathExists(out + L"/flat/EMPTY"));

    // An existing file: No keeps it and is no failure; Yes replaces it whole.
    ini = INIUNPACK();
    ini.bAskBeforeOverwriting = 1;
    reader.SetIni(ini);
    scratch.WriteFile(L"out/r/C.BIN", "old");
    // One answer is enough: C.BIN is the one file already there, and DOCS/A.TXT and DOCS/B are
    // written without a question. After this run all three exist, which is why the next one needs
    // three answers.
    host.host.replaceAnswers = {REPLACE_NO};
    EXPECT_TRUE(reader.UnpackArchive(out + L"/r"));
    EXPECT_EQ(CScratchFolder::ReadFile(out + L"/r/C.BIN"), "old");
    host.host.replaceAnswers = {REPLACE_YES, REPLACE_YES, REPLACE_YES};
    EXPECT_TRUE(reader.UnpackArchive(out + L"/r"));
    EXPECT_EQ(CScratchFolder::ReadFile(out + L"/r/C.BIN"), RandomBytes(1000, 1));
    std::vector<FOLDERITEM> items;
    ASSERT_TRUE(ListFolder(out + L"/r", items));
    // C.BIN, DOCS and EMPTY.
    EXPECT_EQ(items.size(), 3u); // no temporary file left beside them

    // Cancel ends the batch with false.
    host.host.replaceAnswers = {REPLACE_CANCEL};
    // The first file already exists from the runs before, so the question comes up at once and its
    // answer ends the unpack.
    EXPECT_FALSE(reader.UnpackArchive(out + L"/r"));
}

} // namespace

namespace {

// Goes through unsigned char because plain char may be signed, and a byte such as 0xF0 would then
// fill the higher bits with ones. Widened before the shift, so the top byte does not overflow an
// int. The caller must see to it that four bytes are there at this offset.
std::uint32_t Le32(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

// The records of the primary tree's folder at path ("" the root, "A/B"):
// name -> (offset of its record in the image, its extent). Folders only.
std::map<std::string, std::pair<std::size_t, std::uint32_t>> FolderRecords(const std::string& image,
                                                                           const std::string& path)
{
    // The primary volume descriptor is sector 16, and the root's directory record stands 156 bytes
    // into it, with the extent 2 bytes further: byte 32926 of the image.
    std::uint32_t extent = Le32(image, 16 * 2048 + 156 + 2);
    std::map<std::string, std::pair<std::size_t, std::uint32_t>> records;
    std::istringstream parts(path);
    // A pass reads one folder and then takes the next part of the path. For "A/B" it reads the
    // root, A and B; for "" getline fails right after the root, whose records are returned.
    for (std::string part = "/";; part.clear()) {
        records.clear();
        const std::size_t start = std::size_t(extent) * 2048;
        // A directory's first record describes the directory itself, so its length field at offset
        // 10 gives the size of the whole listing.
        const std::size_t size = Le32(image, start + 10);
        // The first byte of a record is its length, which leads to the next one. A length of 0 is
        // the padding at the end of a sector and ends the walk, so a folder that goes on in a
        // second sector is read up to there; the small trees made here fit in one.
        for (std::size_t at = start; at < start + size && image[at] != 0; at += static_cast<unsigned char>(image[at])) {
            // Bit 2 of the flags marks a folder. The records for the folder itself and its parent
            // carry it too, and stand in the map under identifiers of one byte, 0 and 1.
            if (image[at + 25] & 2)
                records[image.substr(at + 33, static_cast<unsigned char>(image[at + 32]))] = {at, Le32(image, at + 2)};
        }
        if (!std::getline(parts, part, '/'))
            return records;
        // at() throws if the path names a folder that is not in the image, so a mistake in the
        // fixture is not passed over.
        extent = records.at(part).second;
    }
}

} // namespace

// A folder record that points at the directory of a folder holding it (a
// loop), or at another folder's directory, is damage, as bsdtar says too:
// the folder is listed and not entered, the rest is listed and extracted,
// and the extraction says why it fails. The image is genisoimage's, with
// the folder A/B/C pointed elsewhere.
TEST_F(IsoImageTest, AFolderPointingAtAnotherFolderIsDamage)
{
    scratch.WriteFile(L"tree/A/B/C/X.TXT", "x");
    scratch.WriteFile(L"tree/A/D/Z.TXT", "z");
    scratch.WriteFile(L"tree/A/Y.TXT", "y");
    const CString made = scratch / L"tree.iso";
    ASSERT_EQ(RunCommand({"genisoimage", "-quiet", "-o", made.ToUtf8(), (scratch / L"tree").ToUtf8()}), 0);
    const std::string whole = CScratchFolder::ReadFile(made);
    const auto top = FolderRecords(whole, "");
    const auto a = FolderRecords(whole, "A");
    // The place of C's record is needed, because that is what gets changed; of A and D the extent
    // is enough.
    const std::size_t c = FolderRecords(whole, "A/B").at("C").first;

    struct CASE
    {
        const char* what;
        std::uint32_t extent;
        std::vector<std::string> listed;
        const char* text;
    };
    // In the first two cases C leads to a folder above it, so C is listed but not entered and
    // X.TXT is gone from the listing. In the third D is not above C: C is entered and shows Z.TXT,
    // and D, which comes later with the same records, is the one not entered and named as damaged.
    const CASE cases[] = {
        {"C leads to A", top.at("A").second, {"A", "A/B", "A/B/C", "A/D", "A/D/Z.TXT", "A/Y.TXT"},
         "(The archive is damaged after \"A/B/C\": the folder \"A/B/C\" leads back to the folder \"A\", which holds "
         "it.)"},
        {"C leads to the root", Le32(whole, 16 * 2048 + 156 + 2),
         {"A", "A/B", "A/B/C", "A/D", "A/D/Z.TXT", "A/Y.TXT"},
         "(The archive is damaged after \"A/B/C\": the folder \"A/B/C\" leads back to the root folder, which holds "
         "it.)"},
        {"C on D's records", a.at("D").second, {"A", "A/B", "A/B/C", "A/B/C/Z.TXT", "A/D", "A/Y.TXT"},
         "(The archive is damaged after \"A/D\": the folder \"A/D\" holds the same records as the folder "
         "\"A/B/C\".)"},
    };
    for (const CASE& test : cases) {
        SCOPED_TRACE(test.what);
        // A fresh copy for each case, so the changes do not add up.
        std::string bytes = whole;
        // As in PointExtentPastTheEnd, the extent is written in both byte orders.
        for (int i = 0; i < 4; ++i) {
            bytes[c + 2 + i] = static_cast<char>(test.extent >> (8 * i));
            bytes[c + 9 - i] = static_cast<char>(test.extent >> (8 * i));
        }
        const CString image = scratch.WriteFile(L"loop.iso", bytes);
        std::string bsdtar;
        EXPECT_NE(RunCommand({"bsdtar", "tf", image.ToUtf8()}, &bsdtar), 0) << bsdtar;

        CIsoUnpacker reader;
        ASSERT_TRUE(reader.OpenArchive(image)) << reader.GetDetailedErrorMessage().ToUtf8();
        EXPECT_EQ(ListPaths(reader), test.listed);
        EXPECT_TRUE(reader.IsDamaged());
        EXPECT_EQ(reader.GetDamageText(), CString::FromUtf8(test.text));
        const CString out = scratch / L"out";
        RunCommand({"rm", "-rf", out.ToUtf8()});
        EXPECT_FALSE(reader.UnpackArchive(out));
        EXPECT_EQ(reader.GetDetailedErrorMessage(), CString::FromUtf8(test.text));
        // Y.TXT comes after the damaged folder in the walk, so it shows that the extraction went
        // on although it returns false.
        EXPECT_EQ(CScratchFolder::ReadFile(out + L"/A/Y.TXT"), "y");
    }
}

// An image cut to a tenth of its size, by each maker, is damage wherever the
// cut falls: it lists what lies before the cut and says where it is damaged,
// or, when the cut takes its directories, the open says the image is
// damaged; bsdtar fails on each. An image with nothing in it lists nothing
// and extracts whole.
TEST_F(IsoImageTest, ImagesCutToATenthAreDamage)
{
    // One file of 400000 bytes is larger than a tenth of the whole image, so no cut image can hold
    // even one file complete.
    for (int i = 0; i < 4; ++i)
        scratch.WriteFile(L"big/F" + CString::FromUtf8(std::to_string(i)) + L".BIN", RandomBytes(400000, 40 + i));
    struct MAKER
    {
        const char* name;
        std::vector<std::string> argv;
        // False for UDF: its anchor stands in sector 256, at byte 524288, and a tenth of an image
        // of about 2 MB ends well before that.
        bool opens; // the tenth still holds the descriptors and the root
    };
    const MAKER makers[] = {
        {"genisoimage", {"genisoimage", "-quiet"}, true},
        {"genisoimage -J -R", {"genisoimage", "-quiet", "-J", "-R"}, true},
        {"xorriso", {"xorriso", "-as", "mkisofs", "-quiet"}, true},
        {"genisoimage -udf", {"genisoimage", "-quiet", "-udf"}, false},
    };
    for (const MAKER& maker : makers) {
        SCOPED_TRACE(maker.name);
        const CString image = scratch / L"whole.iso";
        std::vector<std::string> argv = maker.argv;
        argv.insert(argv.end(), {"-o", image.ToUtf8(), (scratch / L"big").ToUtf8()});
        std::string output;
        ASSERT_EQ(RunCommand(argv, &output), 0) << output;
        const std::string bytes = CScratchFolder::ReadFile(image);
        const CString cut = scratch.WriteFile(L"cut.iso", bytes.substr(0, bytes.size() / 10));
        EXPECT_NE(RunCommand({"bsdtar", "tf", cut.ToUtf8()}, &output), 0) << output;

        // The reader is taken from the format table and used through IArchiveReader, so this test
        // also covers the way from the table to the reader and the walk by steps.
        std::vector<ARCHIVEFORMAT> rows;
        AppendAddFormats(rows);
        const auto row =
            std::find_if(rows.begin(), rows.end(), [](const ARCHIVEFORMAT& r) { return r.nType == ARCHIVE_ISO; });
        ASSERT_NE(row, rows.end());
        std::unique_ptr<IArchiveReader> reader = row->fnCreateReader();
        const bool opened = reader->Open(cut);
        EXPECT_EQ(opened, maker.opens) << reader->GetDetailedError().ToUtf8();
        if (!opened) {
            const std::string text = reader->GetDetailedError().ToUtf8();
            EXPECT_TRUE(text.starts_with("(The archive is damaged: the image is cut short")) << text;
            continue;
        }
        reader->StartWalk(CString(), false);
        ARCHIVEENTRY entry;
        WALKSTEP step;
        // The loop body is empty on purpose: the entries before the cut do not matter, but the
        // step that ends the walk must be Damaged and not a plain end.
        while ((step = reader->NextEntry(entry)) == WALKSTEP::Entry) {
        }
        EXPECT_EQ(step, WALKSTEP::Damaged);
        // The blank after "damaged" matters: a failed open writes a colon there, while damage
        // found in the walk goes on with where it lies.
        EXPECT_TRUE(reader->GetDetailedError().ToUtf8().starts_with("(The archive is damaged "))
            << reader->GetDetailedError().ToUtf8();
        reader->PrepareUnpack(INIUNPACK(), nullptr, nullptr);
        EXPECT_FALSE(reader->UnpackArchive(scratch / L"cut-out"));
    }

    // The counterpart to the cut images: a listing without entries is no sign of damage, and the
    // unpack of such an image succeeds.
    ASSERT_TRUE(CreateDirectoryW(scratch / L"nothing"));
    const CString empty = scratch / L"empty.iso";
    ASSERT_EQ(RunCommand({"genisoimage", "-quiet", "-o", empty.ToUtf8(), (scratch / L"nothing").ToUtf8()}), 0);
    CIsoUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(empty));
    EXPECT_FALSE(reader.FindFile());
    EXPECT_FALSE(reader.IsDamaged());
    EXPECT_TRUE(reader.UnpackArchive(scratch / L"empty-out")) << reader.GetDetailedErrorMessage().ToUtf8();
}
