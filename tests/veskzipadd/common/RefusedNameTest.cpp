// An entry whose name the system refuses to write fails alone, with a text
// that names the true cause, and everything else of the archive is written
// as the format's own tool writes it. Fixtures are made by tar, zip, 7z and
// rar at test time; their extraction by GNU tar, unzip, 7z and unrar is the
// reference.
#include "platform/FileSystem.h"
#include "support/TestSupport.h"
#include "veskzipadd/veskzipadd.h"
#include "veskzipcore/veskzipcore.h"
#include "FormatTableReader.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr const char* kControlName = "new\nline.txt";
constexpr const wchar_t* kControlText = L"(The file name holds a control character. The file was not extracted.)";

struct TOOL
{
    const char* name;
    int type;
    const char* archive;
    std::vector<std::string> make;    // run in src/, the names follow
    std::vector<std::string> extract; // run in ref/, the archive's path follows
};

const TOOL kTools[] = {
    {"tar", ARCHIVE_TAR, "t.tar", {"tar", "cf", "../t.tar"}, {"tar", "xf"}},
    {"zip", ARCHIVE_ZIP, "t.zip", {"zip", "-qry", "../t.zip"}, {"unzip", "-q"}},
    {"7z", ARCHIVE_7Z, "t.7z", {"7z", "a", "-bd", "-bso0", "../t.7z"}, {"7z", "x", "-bd", "-bso0"}},
    {"rar", ARCHIVE_RAR, "t.rar", {"rar", "a", "-idq", "../t.rar"}, {"unrar", "x", "-idq"}},
};

// Whether two trees hold the same names, kinds and bytes (links unfollowed).
void ExpectSameTree(const CString& ours, const CString& theirs)
{
    std::string output;
    EXPECT_EQ(RunCommand({"diff", "-r", "--no-dereference", ours.ToUtf8(), theirs.ToUtf8()}, &output), 0) << output;
}

} // namespace

// Before, between and after the refused name: an empty folder, a file in a
// folder and a top-level file; the refused entry is named by its cause and
// the others are written whatever their order.
TEST(RefusedEntryName, AControlCharacterIsNamedAndTheRestIsWrittenAsTheToolWritesIt)
{
    CScratchFolder fixtures;
    fixtures.WriteFile(L"src/a.txt", "a\n");
    const CString src = fixtures / L"src";
    ASSERT_TRUE(CreateDirectoryW(fixtures / L"src/emptydir"));
    fixtures.WriteFile(L"src/d/b.txt", "b\n");
    fixtures.WriteFile(L"src/" + CString::FromUtf8(kControlName), "refused\n");
    const std::vector<std::string> names = {"emptydir", "d", kControlName, "a.txt"};

    for (const TOOL& tool : kTools) {
        SCOPED_TRACE(tool.name);
        std::vector<std::string> make = tool.make;
        make.insert(make.end(), names.begin(), names.end());
        std::string output;
        ASSERT_EQ(RunCommandIn(src, make, &output), 0) << output;
        const CString archive = fixtures / CString::FromUtf8(tool.archive);

        CScratchFolder reference;
        std::vector<std::string> extract = tool.extract;
        extract.push_back(archive.ToUtf8());
        ASSERT_EQ(RunCommandIn(reference.Path(), extract, &output), 0) << output;
        // Less the refused entry, under whatever name the tool gave it.
        for (const auto& item : std::filesystem::directory_iterator(reference.Path().ToUtf8()))
            if (item.path().filename().string().starts_with("new"))
                std::filesystem::remove(item.path());

        CScratchFolder target;
        CScopedHost host;
        std::unique_ptr<IArchiveReader> reader = OpenReader(tool.type, archive);
        ASSERT_TRUE(reader);
        reader->PrepareUnpack(INIUNPACK(), nullptr, nullptr);
        EXPECT_FALSE(reader->UnpackArchive(target.Path()));
        const std::string text = reader->GetDetailedError().ToUtf8();
        EXPECT_NE(text.find(CString(kControlText).ToUtf8()), std::string::npos) << text;
        EXPECT_EQ(text.find("outside"), std::string::npos) << text;
        ExpectSameTree(target.Path(), reference.Path());

        // The entry alone says the same.
        CScratchFolder single;
        EXPECT_FALSE(reader->UnpackFile(CString::FromUtf8(kControlName), single.Path()));
        EXPECT_EQ(reader->GetDetailedError().ToUtf8(), CString(kControlText).ToUtf8());
    }
}
