// The 7z adapter behind IArchiveReader: its rows, the interface's path form,
// the folder test, the password members and volumes.
#include "support/TestSupport.h"
#include "veskzipadd/sevenzip/SevenZipArchiveReader.h"
#include "veskzipadd/veskzipadd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Packs inputs taken relative to src and puts the archive beside src, so it never becomes an input
// itself. A failed run is recorded, and the path is returned all the same.
CString Make7z(const CScratchFolder& folder, const std::string& name, std::vector<std::string> switches,
               std::vector<std::string> inputs)
{
    std::vector<std::string> argv = {"7z", "a", "-bd", "-y"};
    argv.insert(argv.end(), switches.begin(), switches.end());
    argv.push_back((folder / CString::FromUtf8(name)).ToUtf8());
    argv.insert(argv.end(), inputs.begin(), inputs.end());
    std::string output;
    EXPECT_EQ(RunCommandIn(folder / L"src", argv, &output), 0) << output;
    return folder / CString::FromUtf8(name);
}

std::vector<std::string> Walk(IArchiveReader& reader, bool bDetails)
{
    std::vector<std::string> paths;
    ARCHIVEENTRY entry;
    bool ok = reader.StartWalk(CString(), bDetails);
    // Every step other than Entry ends the loop, a failure included, so a broken walk shows up as
    // missing lines.
    while (ok && reader.NextEntry(entry) == WALKSTEP::Entry) {
        std::string line = entry.strPath.ToUtf8() + (entry.bIsFolder ? " F" : " -") + (entry.bInFolder ? "I" : "-");
        if (bDetails && !entry.bIsFolder)
            line += " " + std::to_string(entry.qwSize) + (entry.timeModified.GetTime() > 0 ? " t" : " no-time");
        paths.push_back(line);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

TEST(SevenZipArchiveReader, RowsWalkAndFolderTest)
{
    CScratchFolder folder;
    folder.WriteFile(L"src/docs/a.txt", "alpha");
    folder.WriteFile(L"src/docs/sub/b.txt", "beta!");
    folder.WriteFile(L"src/docs2/c.txt", "c");
    folder.WriteFile(L"src/top.txt", "top");
    const CString whole = Make7z(folder, "w.7z", {}, {"docs", "docs2", "top.txt"});
    const CString bare = Make7z(folder, "bare.7z", {}, {"docs/sub/b.txt"});
    // The returned path is not used, because 7z appends a volume number and the first file is
    // v.7z.001.
    Make7z(folder, "v.7z", {"-v1k", "-mx0"}, {"docs", "docs2", "top.txt"});

    std::vector<ARCHIVEFORMAT> rows;
    AppendAddFormats(rows);
    // The pointer leads into rows, so rows must not grow while it is in use. An unknown type gives
    // nullptr, hence the two ASSERTs before the first access.
    auto row = [&](int type) {
        auto it = std::find_if(rows.begin(), rows.end(), [&](const ARCHIVEFORMAT& r) { return r.nType == type; });
        return it == rows.end() ? nullptr : &*it;
    };
    ASSERT_NE(row(ARCHIVE_7Z), nullptr);
    ASSERT_NE(row(ARCHIVE_7Z_VOLUMES), nullptr);
    EXPECT_EQ(row(ARCHIVE_7Z)->straExtensions, std::vector<CString>{L"7Z"});
    EXPECT_EQ(row(ARCHIVE_7Z_VOLUMES)->straExtensions, std::vector<CString>{L"001"});
    EXPECT_EQ(row(ARCHIVE_7Z)->nProgramFileType, ARCHIVE_7Z);
    EXPECT_TRUE(row(ARCHIVE_7Z)->dwAbilities & ARCHIVE_CAN_PASSWORD);

    // Folder paths end in a slash here. The slash sorts before the digit 2, so everything below
    // docs comes ahead of docs2/.
    const std::vector<std::string> expected = {"docs/ F-", "docs/a.txt -I 5 t", "docs/sub/ FI", "docs/sub/b.txt -I 5 t",
                                               "docs2/ F-", "docs2/c.txt -I 1 t", "top.txt -- 3 t"};
    // The plain archive through its row, the volume set through the other
    // row's reader, which joins the volumes; the plain reader cannot open .001.
    for (const auto& [type, path] : {std::pair{ARCHIVE_7Z, whole}, std::pair{ARCHIVE_7Z_VOLUMES, folder / L"v.7z.001"}}) {
        std::unique_ptr<IArchiveReader> reader = row(type)->fnCreateReader();
        ASSERT_TRUE(reader->Open(path)) << reader->GetDetailedError().ToUtf8();
        EXPECT_EQ(Walk(*reader, true), expected) << path.ToUtf8();
        EXPECT_TRUE(reader->IsFolder(L"docs"));
        EXPECT_TRUE(reader->IsFolder(L"docs/sub"));
        EXPECT_FALSE(reader->IsFolder(L"doc"));
        EXPECT_FALSE(reader->IsFolder(L"top.txt"));
        EXPECT_TRUE(reader->GetPassword().IsEmpty());
        EXPECT_TRUE(reader->Close());
        EXPECT_FALSE(reader->Close());
    }
    EXPECT_FALSE(row(ARCHIVE_7Z)->fnCreateReader()->Open(folder / L"v.7z.002"));

    // Folders without entries of their own are folders all the same.
    std::unique_ptr<IArchiveReader> reader = row(ARCHIVE_7Z)->fnCreateReader();
    ASSERT_TRUE(reader->Open(bare));
    EXPECT_EQ(Walk(*reader, false), std::vector<std::string>{"docs/sub/b.txt -I"});
    // Parent folders are derived from the file's path. C7zUnpacker::IsFolder differs: it says no
    // when only a file lies below the name.
    EXPECT_TRUE(reader->IsFolder(L"docs"));
    EXPECT_TRUE(reader->IsFolder(L"docs/sub"));
    EXPECT_FALSE(reader->IsFolder(L"docs/sub/b.txt"));
    EXPECT_FALSE(reader->IsFolder(L"Docs")); // case counts
}

TEST(SevenZipArchiveReader, PasswordsGoInAndComeOutOnlyWhenTheOpenHadOne)
{
    CScratchFolder folder;
    folder.WriteFile(L"src/a.txt", "alpha");
    // With -mhe=on the headers are encrypted too, so even the names cannot be read without the
    // password.
    const CString headers = Make7z(folder, "h.7z", {"-psecret", "-mhe=on"}, {"a.txt"});
    const CString plain = Make7z(folder, "p.7z", {}, {"a.txt"});
    CScopedHost scope; // any question would be answered Cancel

    C7zArchiveReader given;
    // The password has to be set before Open, which already needs it for the headers.
    given.SetPassword(L"secret");
    ASSERT_TRUE(given.Open(headers)) << given.GetDetailedError().ToUtf8();
    EXPECT_EQ(given.GetPassword(), CString(L"secret"));

    C7zArchiveReader wrong;
    wrong.SetPassword(L"wrong");
    EXPECT_FALSE(wrong.Open(headers));

    C7zArchiveReader none;
    ASSERT_TRUE(none.Open(plain));
    EXPECT_TRUE(none.GetPassword().IsEmpty());
    // This covers all three opens: a wrong password given beforehand makes Open fail and does not
    // lead to a question.
    EXPECT_TRUE(scope.host.asked.empty());

    // The probe asks nothing: a program file whose headers are encrypted is not found.
    EXPECT_TRUE(Probe7zArchive(plain));
    EXPECT_FALSE(Probe7zArchive(headers));
    // A plain text file is turned down as well, so the probe looks at more than whether the file
    // exists.
    EXPECT_FALSE(Probe7zArchive(folder / L"src/a.txt"));
    EXPECT_TRUE(scope.host.asked.empty());
}
