// The ZIP reader behind the common reader interface: what the walk yields
// (checked against python3's zipfile), the registered rows, and failures.
#include "veskzipcore/zip/ZipArchiveReader.h"

#include "platform/FileSystem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

namespace {

// name -> (size, DOS date and time) as python3's zipfile lists the archive.
std::map<std::string, std::pair<std::uint64_t, std::string>> PythonListing(const CString& archive)
{
    // If the script prints nothing the map comes back empty, so a caller should check its size
    // before comparing against it.
    std::string out;
    RunCommand({"python3", "-c",
                "import sys, zipfile\n"
                "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                "    print('%s\\t%d\\t%04d%02d%02d%02d%02d%02d' % ((i.filename, i.file_size) + i.date_time))\n",
                archive.ToUtf8()},
               &out);
    std::map<std::string, std::pair<std::uint64_t, std::string>> listing;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string name, time;
        std::uint64_t size = 0;
        // The name is read up to the tab so that spaces in it survive; size and time contain none
        // and can be read with the stream operator.
        std::getline(fields, name, '\t');
        fields >> size >> time;
        listing[name] = {size, time};
    }
    return listing;
}

// The script runs between opening and closing the archive as z. Each of its lines must end with a
// newline, or z.close() would be joined to the last one.
CString MakeZip(const CScratchFolder& scratch, const char* name, const std::string& script)
{
    CString path = scratch / CString::FromUtf8(name);
    // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
    EXPECT_EQ(RunCommand({"python3", "-c",
                          "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n" + script +
                              "z.close()\n",
                          path.ToUtf8()}),
              0);
    return path;
}

} // namespace

TEST(ZipArchiveReader, WalkYieldsEveryEntryInOnePathForm)
{
    CScratchFolder scratch;
    CString zip = MakeZip(scratch, "a.zip",
                          "z.writestr('docs/', '')\n"
                          "z.writestr('docs/sub/', '')\n"
                          "z.writestr(zipfile.ZipInfo('docs/sub/readme.txt', (2021, 6, 7, 8, 9, 10)), 'x' * 5000)\n"
                          "z.writestr('top.txt', 'top')\n");
    auto expected = PythonListing(zip);
    ASSERT_EQ(expected.size(), 4u);

    // The same archive is walked without and with details, using a fresh reader each time; names
    // and folder flags must match in both modes.
    for (bool bDetails : {false, true}) {
        CZipArchiveReader reader;
        ASSERT_TRUE(reader.Open(zip));
        ASSERT_TRUE(reader.StartWalk(CString(), bDetails));
        std::map<std::string, ARCHIVEENTRY> seen;
        // The loop stops at any step other than Entry, a failure as well as the end, which is why
        // the count and IsWalkAbandoned are checked afterwards.
        for (ARCHIVEENTRY entry; reader.NextEntry(entry) == WALKSTEP::Entry;)
            seen[entry.strPath.ToUtf8()] = entry;
        ASSERT_EQ(seen.size(), expected.size());
        for (const auto& [name, facts] : expected) {
            ASSERT_EQ(seen.count(name), 1u) << name;
            const ARCHIVEENTRY& entry = seen[name];
            const bool bFolder = name.back() == '/';
            EXPECT_EQ(entry.bIsFolder, bFolder ? 1 : 0) << name;
            // Below the top level, folder entries included.
            const std::size_t slash = name.find('/');
            // A slash counts only if something follows it: 'docs/' has its slash at 4 and length
            // 5, giving 0, while 'docs/sub/' has length 9, giving 1. 'top.txt' has no slash and
            // gives 0.
            EXPECT_EQ(entry.bInFolder, slash != std::string::npos && slash + 1 < name.size() ? 1 : 0) << name;
            // Without details the size is expected to stay 0, even for the 5000-byte file.
            EXPECT_EQ(entry.qwSize, bDetails ? facts.first : 0u) << name;
            // Times are compared for files only, as fourteen digits, such as 20210607080910 for
            // readme.txt.
            if (bDetails && !bFolder) {
                EXPECT_EQ(entry.timeModified.Format(L"%Y%m%d%H%M%S").ToUtf8(), facts.second) << name;
            }
        }
        EXPECT_FALSE(reader.IsWalkAbandoned());
        // Folders are asked for without the trailing slash that their entry names carry.
        EXPECT_TRUE(reader.IsFolder(L"docs/sub"));
        EXPECT_FALSE(reader.IsFolder(L"top.txt"));
        EXPECT_TRUE(reader.Close());
        // The second call has nothing left to close and must report that.
        EXPECT_FALSE(reader.Close());
    }

    // One entry: ZIP's step says "last" at once; the entry is still yielded.
    CString one = MakeZip(scratch, "one.zip", "z.writestr('only.txt', 'x')\n");
    CZipArchiveReader reader;
    ASSERT_TRUE(reader.Open(one));
    ASSERT_TRUE(reader.StartWalk(CString(), false));
    ARCHIVEENTRY entry;
    ASSERT_EQ(reader.NextEntry(entry), WALKSTEP::Entry);
    EXPECT_EQ(entry.strPath, CString(L"only.txt"));
    // Only the call after the single entry may report the end; a reader that passed on "last" too
    // early would lose the file.
    EXPECT_EQ(reader.NextEntry(entry), WALKSTEP::End);
}

TEST(ZipArchiveReader, FailuresCarryTheReadersText)
{
    CScratchFolder scratch;
    // 300 equal bytes hold no ZIP signature, so the file can be opened but its structure can't be
    // recognised.
    CString bad = scratch.WriteFile(L"bad.zip", std::string(300, 'x'));
    CZipArchiveReader reader;
    EXPECT_FALSE(reader.Open(bad));
    EXPECT_EQ(reader.GetDetailedError(), CString(CZipUnpacker::kErrorStructure));
    // After a failed Open the reader holds no archive, so both starting a walk and closing must
    // fail.
    EXPECT_FALSE(reader.StartWalk(CString(), false));
    EXPECT_FALSE(reader.Close());

    CZipArchiveReader missing;
    // A path that doesn't exist must give a different text from a damaged file.
    EXPECT_FALSE(missing.Open(scratch / L"none.zip"));
    EXPECT_EQ(missing.GetDetailedError(), CString(CZipUnpacker::kErrorOpeningFile));

    // An entry that is not there: false, and no interruption.
    CString zip = MakeZip(scratch, "a.zip", "z.writestr('a.txt', 'a')\n");
    CZipArchiveReader good;
    ASSERT_TRUE(good.Open(zip));
    good.PrepareUnpack(INIUNPACK(), nullptr, nullptr);
    EXPECT_FALSE(good.UnpackFile(L"b.txt", scratch.Path()));
    EXPECT_FALSE(good.IsInterrupted());
    // The same reader must still extract an existing entry after the miss, without being reopened
    // or prepared again.
    EXPECT_TRUE(good.UnpackFile(L"a.txt", scratch.Path()));
    EXPECT_EQ(CScratchFolder::ReadFile(scratch / L"a.txt"), "a");
}

TEST(ZipArchiveReader, TheLibraryRegistersTheZipFamily)
{
    std::vector<ARCHIVEFORMAT> rows;
    AppendCoreFormats(rows);
    // The map points into this vector, so rows must not grow or go away while byType is in use.
    std::map<int, const ARCHIVEFORMAT*> byType;
    for (const ARCHIVEFORMAT& row : rows)
        byType[row.nType] = &row;
    for (int type : {ARCHIVE_ZIP, ARCHIVE_JAR, ARCHIVE_XAP, ARCHIVE_CUSTOM_ZIP, ARCHIVE_EXE_ZIP}) {
        // Checked before the lookup, because operator[] would insert a null pointer for an
        // unregistered type and the dereference would follow it.
        ASSERT_EQ(byType.count(type), 1u) << type;
        const ARCHIVEFORMAT& row = *byType[type];
        ASSERT_TRUE(row.fnCreateReader) << type;
        EXPECT_NE(row.fnCreateReader(), nullptr);
        // Each type of the family, the program file type itself included, names the same type for
        // its program files.
        EXPECT_EQ(row.nProgramFileType, ARCHIVE_EXE_ZIP);
        // Only ZIP, JAR and XAP archives are edited.
        const bool bEdited = type == ARCHIVE_ZIP || type == ARCHIVE_JAR || type == ARCHIVE_XAP;
        EXPECT_EQ((row.dwAbilities & ARCHIVE_CAN_EDIT) != 0, bEdited) << type;
    }
    EXPECT_EQ(byType[ARCHIVE_CUSTOM_ZIP]->nMatch, MATCH_CUSTOM_EXTENSIONS);
    EXPECT_EQ(byType[ARCHIVE_EXE_ZIP]->nMatch, MATCH_PROGRAM_FILE);

    // The probe finds a ZIP archive behind a program file's stub.
    CScratchFolder scratch;
    CString zip = MakeZip(scratch, "a.zip", "z.writestr('a.txt', 'a')\n");
    // The 4096 stub bytes shift the archive, so its first local header no longer starts the file
    // and a check of the leading bytes alone would miss it.
    CString sfx = scratch.WriteFile(L"sfx.exe", std::string(4096, '\x7f') + CScratchFolder::ReadFile(zip));
    CString plain = scratch.WriteFile(L"plain.exe", std::string(4096, '\x7f'));
    EXPECT_TRUE(byType[ARCHIVE_ZIP]->fnProbe(sfx));
    // The same stub without an archive shows that the match above comes from the appended ZIP and
    // not from the filler or the extension.
    EXPECT_FALSE(byType[ARCHIVE_ZIP]->fnProbe(plain));
}
