// Symbolic links, hard links and names beyond U+FFFF as every reader
// extracts them through the format table: each archive is made by its real
// tool at test time and what we extract is compared with that tool's own
// extraction; links planted in an archive or in the destination never lead
// a later entry outside the destination.
#include "platform/FileSystem.h"
#include "support/TestSupport.h"
#include "veskzipadd/veskzipadd.h"
#include "veskzipcore/veskzipcore.h"
#include "../rar/RarFixtures.h"
#include "FormatTableReader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kUnsafeText = "(The file name leads outside the target folder. The file was not extracted.)";

void RunIn(const CString& folder, const std::vector<std::string>& argv)
{
    std::string output;
    EXPECT_EQ(RunCommandIn(folder, argv, &output), 0) << argv[0] << ": " << output;
}

void Shell(const CString& folder, const std::string& script)
{
    RunIn(folder, {"sh", "-c", "set -e\n" + script});
}

struct stat Lstat(const CString& path)
{
    struct stat st{};
    EXPECT_EQ(::lstat(path.ToUtf8().c_str(), &st), 0) << path.ToUtf8();
    return st;
}

std::string LinkText(const CString& path)
{
    char text[4096];
    const ssize_t length = ::readlink(path.ToUtf8().c_str(), text, sizeof text);
    return length < 0 ? std::string("(no link)") : std::string(text, static_cast<std::size_t>(length));
}

// Nothing at all below folder.
bool IsEmptyFolder(const CString& folder)
{
    std::vector<FOLDERITEM> items;
    return ListFolder(folder, items) && items.empty();
}

} // namespace

// The tree every case holds: a file, a hard link to it beside it and one in
// a folder, links to a file, to nothing, up and out of the tree.
class LinkExtraction : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Shell(m_fixtures.Path(), "mkdir -p src/d names\n"
                                 "cd src\n"
                                 "printf 'hello\\n' > a.txt\n"
                                 "ln a.txt hard\n"
                                 "ln a.txt d/hl\n"
                                 "printf 'x\\n' > d/f\n"
                                 "ln -s a.txt sym\n"
                                 "ln -s nowhere dangling\n"
                                 "ln -s ../outside out\n"
                                 "ln -s ../a.txt d/up\n"
                                 "cd ../names\n"
                                 "printf a > \"$(printf '\\360\\237\\221\\213\\360\\237\\214\\216').txt\"\n"
                                 "printf b > \"$(printf '\\360\\235\\222\\256')\"\n"
                                 "printf c > plain\n");
    }

    CScratchFolder m_fixtures;
};

TEST_F(LinkExtraction, EveryFormatExtractsLinksAsItsToolDoes)
{
    // The tar members are named so that a.txt holds the data and the later
    // names are hard links to it. 7z's own extraction refuses a link out of
    // the tree even with -snld, so its archive leaves that link out.
    struct CASE
    {
        const char* name;
        int type;
        const wchar_t* archive;
        const char* make;    // run in the fixtures
        const char* extract; // the tool's extraction into "$1"
        bool hardLinks;      // the archive keeps hard links
    };
    const CASE cases[] = {
        {"tar", ARCHIVE_TAR, L"t.tar", "tar -C src -cf t.tar a.txt hard sym dangling out d",
         "tar -xf t.tar -C \"$1\"", true},
        {"tar.gz", ARCHIVE_GZIP, L"t.tar.gz", "tar -C src -czf t.tar.gz a.txt hard sym dangling out d",
         "tar -xzf t.tar.gz -C \"$1\"", true},
        {"zip -ry", ARCHIVE_ZIP, L"t.zip", "cd src && zip -qry ../t.zip .", "unzip -q t.zip -d \"$1\"", false},
        {"7z -snl", ARCHIVE_7Z, L"t.7z",
         "cp -a src src7 && rm src7/out && cd src7 && 7z a -snl -bd -bso0 ../t.7z .",
         "7z x -snld -bd -bso0 t.7z -o\"$1\"", false},
        {"7z names beyond U+FFFF", ARCHIVE_7Z, L"n.7z", "cd names && 7z a -bd -bso0 ../n.7z .",
         "7z x -bd -bso0 n.7z -o\"$1\"", false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        Shell(m_fixtures.Path(), c.make);
        CScratchFolder theirs, ours;
        RunIn(m_fixtures.Path(), {"sh", "-c", c.extract, "sh", theirs.Path().ToUtf8()});
        std::unique_ptr<IArchiveReader> reader = OpenReader(c.type, m_fixtures / c.archive);
        ASSERT_TRUE(reader);
        reader->PrepareUnpack(INIUNPACK(), nullptr, nullptr);
        EXPECT_TRUE(reader->UnpackArchive(ours.Path())) << reader->GetDetailedError().ToUtf8();
        std::string differences;
        EXPECT_EQ(RunCommand({"diff", "-r", "--no-dereference", theirs.Path().ToUtf8(), ours.Path().ToUtf8()},
                             &differences),
                  0)
            << differences;
        if (c.hardLinks) {
            const ino_t data = Lstat(ours / L"a.txt").st_ino;
            EXPECT_EQ(Lstat(ours / L"hard").st_ino, data);
            EXPECT_EQ(Lstat(ours / L"d/hl").st_ino, data);
        }
    }
}

TEST_F(LinkExtraction, HardLinkWithoutItsTargetInTheRunGetsTheData)
{
    Shell(m_fixtures.Path(), "tar -C src -cf t.tar a.txt hard sym dangling out d\n"
                             "gzip -k t.tar");
    struct CASE
    {
        const char* name;
        int type;
        const wchar_t* archive;
        const wchar_t* prefix; // of the inner entries' paths
    };
    const CASE cases[] = {{"tar", ARCHIVE_TAR, L"t.tar", L""}, {"tar.gz", ARCHIVE_GZIP, L"t.tar.gz", L"t.tar/"}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The link alone; a folder whose link names a file outside it.
        CScratchFolder alone, folder;
        std::unique_ptr<IArchiveReader> reader = OpenReader(c.type, m_fixtures / c.archive);
        ASSERT_TRUE(reader);
        reader->PrepareUnpack(INIUNPACK(), nullptr, nullptr);
        EXPECT_TRUE(reader->UnpackFile(CString(c.prefix) + L"hard", alone.Path()))
            << reader->GetDetailedError().ToUtf8();
        EXPECT_TRUE(reader->UnpackFolder(CString(c.prefix) + L"d", folder.Path()))
            << reader->GetDetailedError().ToUtf8();
        for (const CString& path : {alone / L"hard", folder / L"d/hl"}) {
            const struct stat st = Lstat(path);
            EXPECT_TRUE(S_ISREG(st.st_mode)) << path.ToUtf8();
            EXPECT_EQ(st.st_nlink, 1u) << path.ToUtf8();
            EXPECT_EQ(CScratchFolder::ReadFile(path), "hello\n") << path.ToUtf8();
        }
        EXPECT_EQ(LinkText(folder / L"d/up"), "../a.txt");
    }
}

TEST_F(LinkExtraction, HardLinkToAMissingOrRefusedTargetSaysWhy)
{
    // A link whose target the archive does not hold fails alone; a target
    // the user kept (No) gives its data to the link, never an empty file.
    Shell(m_fixtures.Path(), "cd src\n"
                             "tar -cf ../t.tar a.txt hard\n"
                             "python3 - <<'EOF'\n"
                             "import tarfile\n"
                             "with tarfile.open('../m.tar', 'w') as t:\n"
                             "    i = tarfile.TarInfo('orphan')\n"
                             "    i.type = tarfile.LNKTYPE\n"
                             "    i.linkname = 'gone.txt'\n"
                             "    t.addfile(i)\n"
                             "    t.add('d/f', 'after')\n"
                             "EOF\n");
    {
        CScratchFolder target;
        std::unique_ptr<IArchiveReader> reader = OpenReader(ARCHIVE_TAR, m_fixtures / L"m.tar");
        ASSERT_TRUE(reader);
        reader->PrepareUnpack(INIUNPACK(), nullptr, nullptr);
        EXPECT_FALSE(reader->UnpackArchive(target.Path()));
        EXPECT_EQ(reader->GetDetailedError().ToUtf8(), CString(CTarUnpacker::kErrorLinkTargetMissing).ToUtf8());
        EXPECT_FALSE(PathExists(target / L"orphan"));
        EXPECT_EQ(CScratchFolder::ReadFile(target / L"after"), "x\n");
    }
    {
        CScratchFolder target;
        target.WriteFile(L"a.txt", "old");
        CScopedHost host;
        host.host.replaceAnswers = {REPLACE_NO};
        std::unique_ptr<IArchiveReader> reader = OpenReader(ARCHIVE_TAR, m_fixtures / L"t.tar");
        ASSERT_TRUE(reader);
        INIUNPACK ini;
        ini.bAskBeforeOverwriting = 1;
        reader->PrepareUnpack(ini, nullptr, nullptr);
        EXPECT_TRUE(reader->UnpackArchive(target.Path())) << reader->GetDetailedError().ToUtf8();
        EXPECT_EQ(CScratchFolder::ReadFile(target / L"a.txt"), "old");
        EXPECT_EQ(CScratchFolder::ReadFile(target / L"hard"), "hello\n");
        EXPECT_EQ(Lstat(target / L"hard").st_nlink, 1u);
    }
}

TEST_F(LinkExtraction, ExistingNameIsAskedAndReplacedByTheLink)
{
    Shell(m_fixtures.Path(), "tar -C src -cf t.tar sym\n"
                             "cd src && zip -qy ../t.zip sym && 7z a -snl -bd -bso0 ../t.7z sym");
    const std::pair<int, const wchar_t*> formats[] = {
        {ARCHIVE_TAR, L"t.tar"}, {ARCHIVE_ZIP, L"t.zip"}, {ARCHIVE_7Z, L"t.7z"}};
    for (const auto& [type, archive] : formats) {
        SCOPED_TRACE(CString(archive).ToUtf8());
        for (const int answer : {REPLACE_NO, REPLACE_YES}) {
            CScratchFolder target;
            target.WriteFile(L"sym", "old");
            CScopedHost host;
            host.host.replaceAnswers = {answer};
            std::unique_ptr<IArchiveReader> reader = OpenReader(type, m_fixtures / archive);
            ASSERT_TRUE(reader);
            INIUNPACK ini;
            ini.bAskBeforeOverwriting = 1;
            reader->PrepareUnpack(ini, nullptr, nullptr);
            reader->UnpackArchive(target.Path());
            EXPECT_EQ(host.host.asked.size(), 1u);
            if (answer == REPLACE_NO) {
                EXPECT_EQ(CScratchFolder::ReadFile(target / L"sym"), "old");
            } else {
                EXPECT_EQ(LinkText(target / L"sym"), "a.txt");
            }
            std::vector<FOLDERITEM> items;
            ListFolder(target.Path(), items);
            EXPECT_EQ(items.size(), 1u); // no temporary name left beside it
        }
    }
}

// An archive's link to a folder outside the destination, then an entry
// below that link (and, in tar, a hard link to the link): nothing is written
// outside, the entry below fails as unsafe, the rest extracts.
TEST(LinkAttack, EntryBelowAnArchivedLinkFailsAndNothingLeavesTheDestination)
{
    struct CASE
    {
        const char* name;
        int type;
        const wchar_t* archive;
        const char* first; // stores l (and h) from the link
        const char* then;  // adds l/x and ok.txt from a real folder l
    };
    const CASE cases[] = {
        {"tar", ARCHIVE_TAR, L"t.tar", "tar -cf t.tar l h", "tar -rf t.tar l/x ok.txt"},
        {"zip", ARCHIVE_ZIP, L"t.zip", "zip -qy t.zip l", "zip -q t.zip l/x ok.txt"},
        {"7z", ARCHIVE_7Z, L"t.7z", "7z a -snl -bd -bso0 t.7z l", "7z a -bd -bso0 t.7z l/x ok.txt"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder scratch, target;
        const CString outside = scratch / L"outside";
        ASSERT_TRUE(CreateDirectoryW(outside));
        Shell(scratch.Path(), "mkdir work && cd work\n"
                              "ln -s '" + outside.ToUtf8() + "' l\n"
                              "ln -P l h\n" +
                                  c.first +
                                  "\n"
                                  "rm l h && mkdir l && printf x > l/x && printf ok > ok.txt\n" +
                                  c.then);
        std::unique_ptr<IArchiveReader> reader = OpenReader(c.type, JoinPath(scratch / L"work", c.archive));
        ASSERT_TRUE(reader);
        reader->PrepareUnpack(INIUNPACK(), nullptr, nullptr);
        EXPECT_FALSE(reader->UnpackArchive(target.Path()));
        EXPECT_EQ(reader->GetDetailedError().ToUtf8(), kUnsafeText);
        EXPECT_TRUE(IsEmptyFolder(outside));
        EXPECT_EQ(LinkText(target / L"l"), outside.ToUtf8());
        EXPECT_EQ(CScratchFolder::ReadFile(target / L"ok.txt"), "ok");
        if (c.type == ARCHIVE_TAR) {
            EXPECT_EQ(Lstat(target / L"h").st_ino, Lstat(target / L"l").st_ino);
        }
    }
}

// A link planted in the destination where an entry's folder goes: every
// reader refuses to write through it.
TEST(LinkAttack, EveryReaderRefusesALinkInTheDestination)
{
    CScratchFolder fixtures;
    fixtures.WriteFile(L"src/D/A.TXT", "new");
    Shell(fixtures / L"src", "tar -cf ../t.tar D/A.TXT\n"
                             "tar -czf ../t.tar.gz D/A.TXT\n"
                             "zip -q ../t.zip D/A.TXT\n"
                             "7z a -bd -bso0 ../t.7z D/A.TXT\n"
                             "gcab -c ../t.cab D/A.TXT\n"
                             "genisoimage -quiet -o ../t.iso .\n");
    MakeRar(5, fixtures / L"t.rar", {{"D/A.TXT", "new"}});
    const std::pair<int, const wchar_t*> formats[] = {
        {ARCHIVE_TAR, L"t.tar"}, {ARCHIVE_GZIP, L"t.tar.gz"}, {ARCHIVE_ZIP, L"t.zip"}, {ARCHIVE_7Z, L"t.7z"},
        {ARCHIVE_CAB, L"t.cab"}, {ARCHIVE_ISO, L"t.iso"},       {ARCHIVE_RAR, L"t.rar"}};
    for (const auto& [type, archive] : formats) {
        SCOPED_TRACE(CString(archive).ToUtf8());
        CScratchFolder scratch, target;
        const CString outside = scratch / L"outside";
        ASSERT_TRUE(CreateDirectoryW(outside));
        ASSERT_EQ(::symlink(outside.ToUtf8().c_str(), (target / L"D").ToUtf8().c_str()), 0);
        std::unique_ptr<IArchiveReader> reader = OpenReader(type, fixtures / archive);
        ASSERT_TRUE(reader);
        reader->PrepareUnpack(INIUNPACK(), nullptr, nullptr);
        EXPECT_FALSE(reader->UnpackArchive(target.Path()));
        EXPECT_FALSE(reader->GetDetailedError().IsEmpty());
        EXPECT_TRUE(IsEmptyFolder(outside));
        EXPECT_EQ(LinkText(target / L"D"), outside.ToUtf8());
    }
}
