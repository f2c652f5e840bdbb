// Every reader's way from "this entry is to be written" to "the file is
// complete under its name", through the archive reader interface and the
// format table: the replace answers give the same results and texts for all
// seven readers, and an extraction killed inside an entry leaves no file
// under the entry's name. Fixtures are made by tar, gzip, zip, 7z, gcab,
// genisoimage and the stored-RAR generator at test time.
#include "platform/FileSystem.h"
#include "support/TestSupport.h"
#include "veskzipadd/veskzipadd.h"
#include "veskzipcore/veskzipcore.h"
#include "../rar/RarFixtures.h"
#include "FormatTableReader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kNew = "new ";

struct FORMAT
{
    const char* name;
    int type;
    const wchar_t* single; // the archive UnpackFile reads ("A.TXT" inside)
    const wchar_t* batch;  // the archive UnpackArchive reads (A.TXT, B.TXT, C.TXT)
};

// The gzip reader's own member writing takes the single file; its batches go
// through the tar inside.
const FORMAT kFormats[] = {
    {"tar", ARCHIVE_TAR, L"t.tar", L"t.tar"},
    {"gzip", ARCHIVE_GZIP, L"A.TXT.gz", L"t.tar.gz"},
    {"zip", ARCHIVE_ZIP, L"t.zip", L"t.zip"},
    {"7z", ARCHIVE_7Z, L"t.7z", L"t.7z"},
    {"cab", ARCHIVE_CAB, L"t.cab", L"t.cab"},
    {"iso", ARCHIVE_ISO, L"t.iso", L"t.iso"},
    {"rar", ARCHIVE_RAR, L"t.rar", L"t.rar"},
};

// Makes every archive of kFormats from src/ in folder; the files are listed
// in this order, which every format keeps.
void MakeArchives(const CScratchFolder& folder, const std::vector<std::string>& names)
{
    const CString src = folder / L"src";
    auto run = [&](std::vector<std::string> argv) {
        std::string output;
        EXPECT_EQ(RunCommandIn(src, argv, &output), 0) << argv[0] << ": " << output;
    };
    auto with = [&](std::vector<std::string> argv) {
        argv.insert(argv.end(), names.begin(), names.end());
        run(argv);
    };
    with({"tar", "cf", "../t.tar"});
    with({"tar", "czf", "../t.tar.gz"});
    with({"zip", "-q", "../t.zip"});
    with({"7z", "a", "-bd", "-bso0", "../t.7z"});
    with({"gcab", "-c", "../t.cab"});
    run({"genisoimage", "-quiet", "-o", "../t.iso", "."});
    run({"sh", "-c", "gzip -c " + names[0] + " > ../" + names[0] + ".gz"});
    std::vector<RARITEM> items;
    for (const std::string& name : names)
        items.push_back({name, CScratchFolder::ReadFile(JoinPath(src, CString::FromUtf8(name)))});
    MakeRar(5, folder / L"t.rar", items);
}

enum class EXISTING { Normal, ReadOnly, Folder };

struct SCENARIO
{
    const char* name;
    bool batch;                                 // UnpackArchive, else UnpackFile("A.TXT")
    std::map<std::string, EXISTING> existing;   // in the target before
    std::vector<int> answers;                   // to "Confirm File Replace", in order
    bool result;
    const wchar_t* text;                        // the detailed text after it
    bool interrupted;
    std::vector<std::string> asked;             // the files asked about, "ro:" for a read-only one
    std::map<std::string, std::string> after;   // file → "new", "old" or "" (absent)
};

const SCENARIO kScenarios[] = {
    {"Yes", false, {{"A.TXT", EXISTING::Normal}}, {REPLACE_YES}, true, L"", false, {"A.TXT"}, {{"A.TXT", "new"}}},
    {"No", false, {{"A.TXT", EXISTING::Normal}}, {REPLACE_NO}, false, kReplaceTextKept, false, {"A.TXT"},
     {{"A.TXT", "old"}}},
    {"Cancel", false, {{"A.TXT", EXISTING::Normal}}, {REPLACE_CANCEL}, false, kReplaceTextCancelled, true,
     {"A.TXT"}, {{"A.TXT", "old"}}},
    {"folder in the way", false, {{"A.TXT", EXISTING::Folder}}, {}, false, kReplaceTextFolderInTheWay, false, {}, {}},
    // Yes To All holds for the read-only kind only: the ordinary C.TXT is asked.
    {"Yes To All per kind", true,
     {{"A.TXT", EXISTING::ReadOnly}, {"B.TXT", EXISTING::ReadOnly}, {"C.TXT", EXISTING::Normal}},
     {REPLACE_YESTOALL, REPLACE_NO}, true, L"", false, {"ro:A.TXT", "C.TXT"},
     {{"A.TXT", "new"}, {"B.TXT", "new"}, {"C.TXT", "old"}}},
    {"No in a batch", true, {{"A.TXT", EXISTING::Normal}, {"C.TXT", EXISTING::Normal}}, {REPLACE_NO, REPLACE_YES},
     true, L"", false, {"A.TXT", "C.TXT"}, {{"A.TXT", "old"}, {"B.TXT", "new"}, {"C.TXT", "new"}}},
    {"Cancel ends a batch", true, {{"B.TXT", EXISTING::Normal}}, {REPLACE_CANCEL}, false, kReplaceTextCancelled,
     true, {"B.TXT"}, {{"A.TXT", "new"}, {"B.TXT", "old"}, {"C.TXT", ""}}},
};

} // namespace

TEST(EveryReaderReplace, AnswersGiveTheSameResultsAndTextsInEveryReader)
{
    CScratchFolder fixtures;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"})
        fixtures.WriteFile(L"src/" + CString::FromUtf8(name), kNew + std::string(name));
    MakeArchives(fixtures, {"A.TXT", "B.TXT", "C.TXT"});

    for (const FORMAT& format : kFormats) {
        for (const SCENARIO& scenario : kScenarios) {
            SCOPED_TRACE(std::string(format.name) + ": " + scenario.name);
            CScratchFolder target;
            for (const auto& [name, kind] : scenario.existing) {
                const CString path = target / CString::FromUtf8(name);
                if (kind == EXISTING::Folder) {
                    ASSERT_TRUE(CreateDirectoryW(path));
                    continue;
                }
                target.WriteFile(CString::FromUtf8(name), "old");
                if (kind == EXISTING::ReadOnly) {
                    ASSERT_EQ(::chmod(path.ToUtf8().c_str(), 0444), 0);
                }
            }
            CScopedHost host;
            host.host.replaceAnswers.assign(scenario.answers.begin(), scenario.answers.end());
            std::unique_ptr<IArchiveReader> reader =
                OpenReader(format.type, fixtures / (scenario.batch ? format.batch : format.single));
            ASSERT_TRUE(reader);
            INIUNPACK ini;
            ini.bAskBeforeOverwriting = 1;
            reader->PrepareUnpack(ini, nullptr, nullptr);
            const bool done =
                scenario.batch ? reader->UnpackArchive(target.Path()) : reader->UnpackFile(L"A.TXT", target.Path());

            EXPECT_EQ(done, scenario.result);
            EXPECT_EQ(reader->GetDetailedError().ToUtf8(), CString(scenario.text).ToUtf8());
            EXPECT_EQ(reader->IsInterrupted(), scenario.interrupted);
            std::vector<std::string> asked;
            for (const CScriptedEngineHost::Asked& question : host.host.asked) {
                if (question.kind == CScriptedEngineHost::Asked::CopyProgress)
                    continue; // the gzip reader's copy of its tar
                ASSERT_EQ(question.kind, CScriptedEngineHost::Asked::Replace);
                const bool readOnly = question.replace.strMessage.Find(L"read-only") >= 0;
                asked.push_back((readOnly ? "ro:" : "") + GetFileNamePart(question.replace.strPath).ToUtf8());
            }
            EXPECT_EQ(asked, scenario.asked);
            for (const auto& [name, state] : scenario.after) {
                const std::string content = CScratchFolder::ReadFile(target / CString::FromUtf8(name));
                EXPECT_EQ(content, state == "new" ? kNew + name : state) << name;
            }
            // Nothing of the writing stays beside the files.
            std::vector<FOLDERITEM> items;
            ListFolder(target.Path(), items);
            for (const FOLDERITEM& item : items)
                EXPECT_EQ(item.strName.Find(L".vesk"), -1) << item.strName.ToUtf8();
        }
    }
}

// A file stands where an entry's folder goes: every reader says so in the
// same words, writes nothing and keeps the file.
TEST(EveryReaderFileInTheWay, AFileWhereTheFolderGoesIsSaidInOneText)
{
    CScratchFolder fixtures;
    fixtures.WriteFile(L"src/D/A.TXT", "data");
    const CString src = fixtures / L"src";
    for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
             {"tar", "cf", "../t.tar", "D"},
             {"tar", "czf", "../t.tar.gz", "D"},
             {"zip", "-qr", "../t.zip", "D"},
             {"7z", "a", "-bd", "-bso0", "../t.7z", "D"},
             {"gcab", "-c", "../t.cab", "D/A.TXT"},
             {"genisoimage", "-quiet", "-o", "../t.iso", "."}}) {
        std::string output;
        ASSERT_EQ(RunCommandIn(src, argv, &output), 0) << argv[0] << ": " << output;
    }
    MakeRar(5, fixtures / L"t.rar", {{"D/A.TXT", "data"}});

    for (const FORMAT& format : kFormats) {
        for (const bool batch : {true, false}) {
            if (!batch && format.type == ARCHIVE_GZIP)
                continue; // its single file is the member itself
            SCOPED_TRACE(std::string(format.name) + (batch ? ": UnpackArchive" : ": UnpackFile"));
            CScratchFolder target;
            target.WriteFile(L"D", "in the way");
            CScopedHost host;
            std::unique_ptr<IArchiveReader> reader = OpenReader(format.type, fixtures / format.batch);
            ASSERT_TRUE(reader);
            reader->PrepareUnpack(INIUNPACK(), nullptr, nullptr);
            EXPECT_FALSE(batch ? reader->UnpackArchive(target.Path()) : reader->UnpackFile(L"D/A.TXT", target.Path()));
            EXPECT_EQ(reader->GetDetailedError().ToUtf8(), CString(kReplaceTextFileInTheWay).ToUtf8());
            EXPECT_EQ(CScratchFolder::ReadFile(target / L"D"), "in the way");
            // No question and no box (the gzip reader's copy of its tar shows progress).
            for (const CScriptedEngineHost::Asked& asked : host.host.asked)
                EXPECT_EQ(asked.kind, CScriptedEngineHost::Asked::CopyProgress) << asked.strText.ToUtf8();
        }
    }
}

namespace {

// The progress window of the killed child: at the first report of data
// written it tells the parent and waits to be killed.
class CStallingProgress : public CWnd
{
public:
    explicit CStallingProgress(int pipe) : m_pipe(pipe) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override
    {
        if (message == WM_UNPACK_PROGRESS && wParam > 0) {
            const char ready = 1;
            if (::write(m_pipe, &ready, 1) == 1) {
                for (;;)
                    ::pause();
            }
        }
        return 0;
    }

private:
    int m_pipe;
};

// The size of a file the process has open in folder, -1 when none.
long long OpenFileSizeIn(pid_t pid, const std::string& folder)
{
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        struct stat st{};
        if (!error && target.rfind(folder + "/", 0) == 0 && ::stat(fd.path().c_str(), &st) == 0 &&
            S_ISREG(st.st_mode))
            return st.st_size;
    }
    return -1;
}

} // namespace

TEST(EveryReaderKilled, KilledInsideAnEntryLeavesNoFileUnderItsName)
{
    CScratchFolder fixtures;
    fixtures.WriteFile(L"src/BIG.BIN", RandomBytes(8 << 20, 7));
    MakeArchives(fixtures, {"BIG.BIN"});

    for (const FORMAT& format : kFormats) {
        SCOPED_TRACE(format.name);
        CScratchFolder target;
        const std::string folder = target.Path().ToUtf8();
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            CStallingProgress progress(ready[1]);
            std::unique_ptr<IArchiveReader> reader = OpenReader(format.type, fixtures / format.batch);
            if (reader) {
                reader->PrepareUnpack(INIUNPACK(), progress.GetSafeHwnd(), nullptr);
                reader->UnpackArchive(target.Path());
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        struct pollfd wait{ready[0], POLLIN, 0};
        char byte = 0;
        const bool stalled = ::poll(&wait, 1, 60000) == 1 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        EXPECT_TRUE(stalled) << "the extraction reported no data";
        if (stalled) {
            EXPECT_GT(OpenFileSizeIn(child, folder), 0);
            EXPECT_FALSE(PathExists(target / L"BIG.BIN"));
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        EXPECT_FALSE(PathExists(target / L"BIG.BIN"));
    }
}

namespace {

// A small file system of its own (tmpfs) at a folder, for one scope; root only.
class CSmallDisk
{
public:
    explicit CSmallDisk(const CString& folder) : m_path(folder.ToUtf8())
    {
        std::filesystem::create_directories(m_path);
        m_bMounted = ::mount("vesk-small-disk", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") == 0;
        m_error = errno;
    }
    ~CSmallDisk()
    {
        if (m_bMounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
    }
    CSmallDisk(const CSmallDisk&) = delete;
    CSmallDisk& operator=(const CSmallDisk&) = delete;
    bool IsMounted() const { return m_bMounted; }
    int Error() const { return m_error; }

private:
    std::string m_path;
    bool m_bMounted = false;
    int m_error = 0;
};

} // namespace

// Extraction onto a full disk names the full disk, whatever the reader,
// and leaves no part of the file behind (under its name or any other).
TEST(EveryReaderFullDisk, AFullDiskIsNamedAndNothingIsLeft)
{
    CScratchFolder fixtures;
    {
        CSmallDisk probe(fixtures / L"probe");
        if (!probe.IsMounted())
            GTEST_SKIP() << "no tmpfs can be mounted here (" << std::strerror(probe.Error())
                         << "): mounting needs root in a mount namespace that allows it";
    }
    fixtures.WriteFile(L"src/BIG.BIN", RandomBytes(3 << 20, 11));
    MakeArchives(fixtures, {"BIG.BIN"});
    for (const FORMAT& format : kFormats) {
        SCOPED_TRACE(format.name);
        const CString target = fixtures / CString::FromUtf8(std::string("full-") + format.name);
        CSmallDisk disk(target);
        ASSERT_TRUE(disk.IsMounted());
        std::unique_ptr<IArchiveReader> reader = OpenReader(format.type, fixtures / format.batch);
        ASSERT_TRUE(reader);
        reader->PrepareUnpack(INIUNPACK(), nullptr, nullptr);
        EXPECT_FALSE(reader->UnpackArchive(target));
        EXPECT_EQ(reader->GetDetailedError().ToUtf8(), "(The disk is full. The file was not extracted.)");
        EXPECT_EQ(TreePaths(target), std::vector<std::string>());
    }
}
