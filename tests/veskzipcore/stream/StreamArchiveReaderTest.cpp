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
#include <sys/stat.h>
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

// The first walk below the member reads the tar's headers while it writes
// the copy: over a thousand small entries, a long name, pax headers and a
// large entry it skips, it lists tar tf's names and leaves the copy that the
// tool decodes, which the next reader reuses. A walk given up early leaves
// no copy; an operation after a partial walk finishes it.
TEST_F(StreamArchiveReaders, FirstWalkListsWhileItCopies)
{
    ASSERT_EQ(RunCommandIn(dir / L"src", {"python3", "-c",
                                          "import os, random\n"
                                          "r = random.Random(3)\n"
                                          "for i in range(1200):\n"
                                          "    d = 'many/dir%02d' % (i % 30)\n"
                                          "    os.makedirs(d, exist_ok=True)\n"
                                          "    open('%s/file%04d.txt' % (d, i), 'w').write('x' * (i * 37 % 3000))\n"
                                          "    if i == 600:\n"
                                          "        open('many/blob.bin', 'wb').write(r.randbytes(1 << 20))\n"
                                          "open('many/' + 'long' * 40 + '.txt', 'w').write('long')\n"}),
              0);
    const char* tarFormats[] = {"--format=gnu", "--format=posix", "--format=oldgnu"};
    for (std::size_t i = 0; i < std::size(kFormats); ++i) {
        const FORMAT& format = kFormats[i];
        SCOPED_TRACE(std::string(format.tool) + " " + tarFormats[i]);
        std::vector<std::string> expected;
        const CString archive = MakeTar(format, "m", {tarFormats[i], "many"}, &expected);
        std::filesystem::remove_all(temp.ToUtf8());
        ASSERT_TRUE(PreparePrivateFolder(temp, false));
        std::string decoded;
        ASSERT_EQ(RunCommand({format.tool, "-dc", archive.ToUtf8()}, &decoded), 0);

        // Given up after a few entries: nothing is left (alike for every format).
        if (i == 0) {
            std::unique_ptr<IArchiveReader> early = format.make();
            ASSERT_TRUE(early->Open(archive));
            ARCHIVEENTRY entry;
            ASSERT_TRUE(early->StartWalk(L"m.tar/", false));
            for (int n = 0; n < 10; ++n)
                ASSERT_EQ(early->NextEntry(entry), WALKSTEP::Entry);
            early->Close();
            EXPECT_TRUE(TempFolderIsEmpty());

            // Finished by the next operation after a partial walk.
            ASSERT_TRUE(early->Open(archive));
            ASSERT_TRUE(early->StartWalk(L"m.tar/", false));
            ASSERT_EQ(early->NextEntry(entry), WALKSTEP::Entry);
            ASSERT_EQ(early->NextEntry(entry), WALKSTEP::Entry);
            EXPECT_TRUE(early->IsFolder(L"m.tar/many/dir07"));
            EXPECT_TRUE(CScratchFolder::ReadFile(JoinPath(temp, L"m.tar")) == decoded);
            early->Close();
            std::filesystem::remove_all(temp.ToUtf8());
            ASSERT_TRUE(PreparePrivateFolder(temp, false));
        }

        std::unique_ptr<IArchiveReader> reader = format.make();
        ASSERT_TRUE(reader->Open(archive));
        WALKED first = Walk(*reader, L"m.tar/");
        EXPECT_FALSE(first.bAbandoned);
        EXPECT_EQ(first.paths, expected);
        EXPECT_TRUE(reader->GetDetailedError().IsEmpty()) << reader->GetDetailedError().ToUtf8();
        const CString copy = JoinPath(temp, L"m.tar");
        EXPECT_TRUE(CScratchFolder::ReadFile(copy) == decoded);
        reader->Close();
        struct stat before{};
        ASSERT_EQ(::stat(copy.ToUtf8().c_str(), &before), 0);

        std::unique_ptr<IArchiveReader> again = format.make();
        ASSERT_TRUE(again->Open(archive));
        EXPECT_EQ(Walk(*again, L"m.tar/").paths, expected);
        struct stat after{};
        ASSERT_EQ(::stat(copy.ToUtf8().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
}

// A .tar.gz whose tar is whole but whose stream's check fails: the walk
// lists every entry and still ends damaged, after the last one, and so does
// the walk of a reader that finds its copy.
TEST_F(StreamArchiveReaders, WholeTarInADamagedStreamEndsDamaged)
{
    std::vector<std::string> expected;
    const CString good = MakeTar(kFormats[0], "c", {"docs", "top.txt"}, &expected);
    std::string bytes = CScratchFolder::ReadFile(good);
    bytes[bytes.size() - 8] ^= 0x5A; // the CRC-32 of the trailer
    const CString archive = dir.WriteFile(L"bad/c.tar.gz", bytes);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "copy made" : "copy found");
        CGZipArchiveReader reader;
        ASSERT_TRUE(reader.Open(archive));
        ARCHIVEENTRY entry;
        std::vector<std::string> paths;
        ASSERT_TRUE(reader.StartWalk(L"c.tar/", false));
        WALKSTEP step;
        while ((step = reader.NextEntry(entry)) == WALKSTEP::Entry)
            paths.push_back(entry.strPath.ToUtf8());
        EXPECT_EQ(paths, expected);
        EXPECT_EQ(step, WALKSTEP::Damaged);
        EXPECT_FALSE(reader.IsWalkAbandoned());
        EXPECT_EQ(reader.GetDetailedError().ToUtf8(),
                  "(The archive is damaged after \"top.txt\": the compressed data is damaged or ends early.)");
    }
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
