// The gzip, bzip2 and xz readers behind IArchiveReader, over files made by
// tar, gzip, bzip2 and xz: the member as the first path component, the walk
// of the whole archive that spares the tar copy, scoped walks into the copy,
// an interrupted copy that abandons the walk, and files of another format.
#include "veskzipcore/stream/StreamArchiveReader.h"

#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "support/StoppingCopyHost.h"
#include "support/TestSupport.h"
#include "veskzipcore/tar/CTarUnpacker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The readers come from the rows the library registers.
struct FORMAT
{
    const char* tool;
    const char* extension;
    const char* tarFlag;
    int nType;

    std::unique_ptr<IArchiveReader> make() const
    {
        std::vector<ARCHIVEFORMAT> rows;
        AppendCoreFormats(rows);
        for (const ARCHIVEFORMAT& row : rows)
            if (row.nType == nType)
                return row.fnCreateReader();
        ADD_FAILURE() << "no row of type " << nType;
        return nullptr;
    }
};

const FORMAT kFormats[] = {
    {"gzip", ".gz", "z", ARCHIVE_GZIP},
    {"bzip2", ".bz2", "j", ARCHIVE_BZIP2},
    {"xz", ".xz", "J", ARCHIVE_XZ},
};

struct WALKED
{
    std::vector<std::string> paths;
    std::vector<std::string> withContent; // entries marked bHasContent
    bool bAbandoned = false;
};

WALKED Walk(IArchiveReader& reader, const CString& scope)
{
    WALKED walked;
    ARCHIVEENTRY entry;
    bool ok = reader.StartWalk(scope, true);
    while (ok && reader.NextEntry(entry) == WALKSTEP::Entry) {
        walked.paths.push_back(entry.strPath.ToUtf8());
        EXPECT_EQ(entry.bIsFolder != 0, walked.paths.back().ends_with("/")) << walked.paths.back();
        if (entry.bHasContent)
            walked.withContent.push_back(walked.paths.back());
    }
    walked.bAbandoned = reader.IsWalkAbandoned();
    return walked;
}

class StreamArchiveReaders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* old = std::getenv("XDG_CACHE_HOME");
        m_bHadCache = old != nullptr;
        m_oldCache = old ? old : "";
        ::setenv("XDG_CACHE_HOME", (dir / L"cache").ToUtf8().c_str(), 1);
        CreateDirectoryW(dir / L"cache");
        temp = JoinPath(GetUserTempPath(), L"Vesk-ZIP.Temp");
        ASSERT_TRUE(PreparePrivateFolder(temp, false));
        dir.WriteFile(L"src/docs/readme.txt", "readme\n");
        dir.WriteFile(L"src/docs/sub/data.bin", RandomBytes(300 * 1024, 5));
        dir.WriteFile(L"src/top.txt", "top\n");
    }
    void TearDown() override
    {
        if (m_bHadCache)
            ::setenv("XDG_CACHE_HOME", m_oldCache.c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
    }

    // name.tar<ext> of src, listed by tar tf as the reader's paths below the member.
    CString MakeTar(const FORMAT& format, const char* name, const std::vector<std::string>& items,
                    std::vector<std::string>* expected = nullptr)
    {
        const std::string archive = (dir / CString::FromUtf8(std::string(name) + ".tar" + format.extension)).ToUtf8();
        std::vector<std::string> argv = {"tar", std::string("c") + format.tarFlag + "f", archive};
        argv.insert(argv.end(), items.begin(), items.end());
        EXPECT_EQ(RunCommandIn(dir / L"src", argv), 0);
        if (expected) {
            std::string listing;
            EXPECT_EQ(RunCommand({"tar", "tf", archive}, &listing), 0);
            *expected = {std::string(name) + ".tar/"};
            for (const std::string& line : SplitLines(listing))
                expected->push_back(std::string(name) + ".tar/" + line);
        }
        return CString::FromUtf8(archive);
    }

    bool TempFolderIsEmpty() const
    {
        std::vector<FOLDERITEM> items;
        return ListFolder(temp, items) && items.empty();
    }

    CScratchFolder dir;
    CString temp;
    CScopedHost host;

private:
    std::string m_oldCache;
    bool m_bHadCache = false;
};

} // namespace

// With a tar inside, the archive's walk stops at the member "x.tar", a file
// marked with content (no copy made); a walk below it goes into the copy and gives
// tar tf's entries under the member. The member's own path is the member for
// the texts and IsFolder; inner paths lose the member's component.
TEST_F(StreamArchiveReaders, TarInsideShowsBelowTheMember)
{
    for (const FORMAT& format : kFormats) {
        SCOPED_TRACE(format.tool);
        std::vector<std::string> expected;
        const CString archive = MakeTar(format, "x", {"docs", "top.txt"}, &expected);
        std::filesystem::remove_all(temp.ToUtf8());
        ASSERT_TRUE(PreparePrivateFolder(temp, false));

        std::unique_ptr<IArchiveReader> reader = format.make();
        ASSERT_TRUE(reader->Open(archive));
        WALKED root = Walk(*reader, CString());
        EXPECT_EQ(root.paths, std::vector<std::string>{"x.tar"});
        EXPECT_EQ(root.withContent, std::vector<std::string>{"x.tar"});
        EXPECT_FALSE(root.bAbandoned);
        EXPECT_TRUE(TempFolderIsEmpty());

        WALKED below = Walk(*reader, L"x.tar/docs/");
        std::sort(below.paths.begin(), below.paths.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(below.paths, expected);
        EXPECT_TRUE(below.withContent.empty());

        EXPECT_FALSE(reader->IsFolder(L"x.tar"));
        EXPECT_TRUE(reader->IsFolder(L"x.tar/docs"));
        EXPECT_FALSE(reader->IsFolder(L"x.tar/top.txt"));
        const std::string member = reader->GetFileOutputInfo(L"x.tar").ToUtf8();
        EXPECT_NE(member.find(", Ratio - "), std::string::npos) << member;
        // Inner texts are the tar reader's over the copy.
        CTarUnpacker tar;
        ASSERT_TRUE(tar.OpenArchive(JoinPath(temp, L"x.tar")));
        EXPECT_EQ(reader->GetFileOutputInfo(L"x.tar/top.txt"), tar.GetFileOutputInfo(L"top.txt"));
        EXPECT_EQ(reader->GetFolderOutputInfo(L"x.tar/docs"), tar.GetFolderOutputInfo(L"docs"));
        EXPECT_FALSE(tar.GetFolderOutputInfo(L"docs").IsEmpty());
        reader->Close();
    }
}

// Without a tar inside the member is the only entry, a file; with a tar
// whose top level holds an entry of the member's name, that entry is passed
// over (the name stands for the member).
TEST_F(StreamArchiveReaders, PlainMemberAndAnEntryNamedLikeIt)
{
    for (const FORMAT& format : kFormats) {
        SCOPED_TRACE(format.tool);
        CScratchFolder work;
        work.WriteFile(L"notes.txt", "some notes\n");
        ASSERT_EQ(RunCommandIn(work.Path(), {format.tool, "-k", "notes.txt"}), 0);
        std::unique_ptr<IArchiveReader> reader = format.make();
        ASSERT_TRUE(reader->Open(work / CString::FromUtf8(std::string("notes.txt") + format.extension)));
        EXPECT_EQ(Walk(*reader, CString()).paths, std::vector<std::string>{"notes.txt"});
        EXPECT_EQ(Walk(*reader, L"notes.txt/").paths, std::vector<std::string>{"notes.txt"});
        EXPECT_FALSE(reader->IsFolder(L"notes.txt"));
        reader->Close();

        dir.WriteFile(L"src/same.tar", "an entry named like the member\n");
        std::unique_ptr<IArchiveReader> same = format.make();
        ASSERT_TRUE(same->Open(MakeTar(format, "same", {"same.tar", "top.txt"})));
        EXPECT_EQ(Walk(*same, L"same.tar/").paths, (std::vector<std::string>{"same.tar/", "same.tar/top.txt"}));
    }
}

// Stop in the copy window and Yes to "Interrupt the copy?": a walk below the
// member is abandoned, an extraction ends as interrupted, nothing is left.
TEST_F(StreamArchiveReaders, InterruptedCopyAbandonsTheWalk)
{
    const CString archive = MakeTar(kFormats[0], "big", {"docs"});
    CStoppingCopyHost stopping;
    stopping.boxAnswers = {IDYES, IDYES};
    IEngineHost* previous = SetEngineHost(&stopping);
    CGZipArchiveReader reader;
    ASSERT_TRUE(reader.Open(archive));
    WALKED walked = Walk(reader, L"big.tar/");
    EXPECT_EQ(walked.paths, std::vector<std::string>{"big.tar/"});
    EXPECT_TRUE(walked.bAbandoned);

    CScratchFolder out;
    reader.PrepareUnpack(INIUNPACK(), nullptr, nullptr);
    EXPECT_FALSE(reader.UnpackFolder(L"big.tar/docs", out.Path()));
    EXPECT_TRUE(reader.IsInterrupted());
    SetEngineHost(previous);
    EXPECT_TRUE(TempFolderIsEmpty());
    std::vector<FOLDERITEM> written;
    EXPECT_TRUE(ListFolder(out.Path(), written) && written.empty());

    // A walk of the whole archive needs no copy: it is never abandoned.
    EXPECT_FALSE(Walk(reader, CString()).bAbandoned);
}

// A file of another format does not open, with the reader's detailed text.
TEST_F(StreamArchiveReaders, OtherFormatsDoNotOpen)
{
    ASSERT_EQ(RunCommandIn(dir / L"src", {"sh", "-c", "gzip -c top.txt > ../t.gz && bzip2 -c top.txt > ../t.bz2"}),
              0);
    const CString gz = dir / L"t.gz", bz2 = dir / L"t.bz2";
    const CString empty = dir.WriteFile(L"empty", std::string());
    const CString text = dir.WriteFile(L"bzh0", "BZh0 is no block size");
    struct CASE
    {
        const FORMAT& format;
        CString path;
        const wchar_t* error;
    } cases[] = {
        {kFormats[0], bz2, CGZipArchiveReader::kErrorNotGZip},
        {kFormats[0], empty, CGZipArchiveReader::kErrorNotGZip},
        {kFormats[1], gz, CBZip2ArchiveReader::kErrorNotBZip2},
        {kFormats[1], text, CBZip2ArchiveReader::kErrorNotBZip2},
        {kFormats[2], gz, CXzUnpacker::kErrorNotXz},
        // A file that cannot be opened says so, not that it is another format.
        {kFormats[0], dir / L"missing.gz", CStreamUnpacker::kErrorOpeningFile},
        {kFormats[1], dir / L"missing.bz2", CStreamUnpacker::kErrorOpeningFile},
    };
    for (const CASE& test : cases) {
        SCOPED_TRACE(std::string(test.format.tool) + " " + test.path.ToUtf8());
        std::unique_ptr<IArchiveReader> reader = test.format.make();
        EXPECT_FALSE(reader->Open(test.path));
        EXPECT_EQ(reader->GetDetailedError(), CString(test.error));
    }
    for (const CString& path : {gz, bz2}) {
        std::unique_ptr<IArchiveReader> reader = kFormats[path == gz ? 0 : 1].make();
        EXPECT_TRUE(reader->Open(path)) << path.ToUtf8();
    }
}
