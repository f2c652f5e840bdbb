// Every writer whose output has a name the user sees, killed (SIGKILL) at
// moments chosen by its own progress: after the kill the name holds nothing,
// the old bytes, or a whole result; an archive changed in place is whole at
// our next open; what is left beside the names is ours alone, and the next
// start's sweep removes it.
#include "veskzip/tools/SplitMerge.h"
#include "veskzipcore/veskzipcore.h"

#include "platform/FileSystem.h"
#include "platform/LeftoverFiles.h"
#include "support/TestSupport.h"
#include "veskzipcore/zip/ZipReaderWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The child's progress counter: the tick numbered g_killAt kills it.
int g_ticks = 0;
int g_killAt = 0;

void Tick()
{
    if (++g_ticks == g_killAt)
        ::raise(SIGKILL);
}

class CTickingProgress : public CWnd
{
public:
    LRESULT WindowProc(UINT message, WPARAM, LPARAM) override
    {
        if (message == WM_PACK_PROGRESS)
            Tick();
        return 0;
    }
};

// Runs work in a child killed at its tick killAt (0: never); returns the
// ticks it made when it ran to its end (-1 when it was killed).
int RunInChild(const std::function<bool()>& work, int killAt, const CString& tickFile)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        g_ticks = 0;
        g_killAt = killAt;
        const bool ok = work();
        Tick(); // after the work: the result is complete
        FILE* f = std::fopen(tickFile.ToUtf8().c_str(), "w");
        if (f) {
            std::fprintf(f, "%d", g_ticks);
            std::fclose(f);
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        return -1;
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    return std::atoi(CScratchFolder::ReadFile(tickFile).c_str());
}

std::set<std::string> ZipNames(const CString& archive)
{
    std::set<std::string> names;
    CZipUnpacker reader;
    if (reader.OpenArchive(archive))
        for (const ZIPFILESHORTINFO& record : ListShortEntries(reader))
            names.insert(record.strPath.ToUtf8());
    return names;
}

bool UnzipAccepts(const CString& archive)
{
    std::string out;
    return RunCommand({"unzip", "-tqq", archive.ToUtf8()}, &out) == 0;
}

// The names in the folder that begin with a dot: what a run leaves beside
// the names the user sees.
std::vector<std::string> Hidden(const CString& folder)
{
    std::vector<FOLDERITEM> items;
    ListFolder(folder, items);
    std::vector<std::string> names;
    for (const FOLDERITEM& item : items)
        if (item.strName.Left(1) == L".")
            names.push_back(item.strName.ToUtf8());
    return names;
}

bool IsOurs(const std::string& name)
{
    return name.rfind(".vesk-", 0) == 0 || (name.rfind(".~", 0) == 0 && name.size() > 10 &&
                                            name.compare(name.size() - 10, 10, ".vesk-undo") == 0);
}

struct ROW
{
    const char* label;
    // What stands in the output folder before the run (name -> bytes).
    std::vector<std::pair<CString, std::string>> before;
    std::function<bool()> work;
    // Checks the output folder right after a kill (or the end) of the run.
    std::function<void()> check;
};

} // namespace

TEST(KilledWrites, NothingHalfMadeUnderAFinalName)
{
    CScopedHost host;
    CScratchFolder s;
    // The sweep's notes go to a folder of this test.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const std::string savedCache = cache ? cache : "";
    ::setenv("XDG_CACHE_HOME", (s / L"cache").ToUtf8().c_str(), 1);
    const CString out = s / L"out";
    const CString tickFile = s / L"ticks";
    const std::vector<CString> inputs = {s.WriteFile(L"in/a.bin", RandomBytes(700000, 1)),
                                         s.WriteFile(L"in/b.bin", RandomBytes(400000, 2)),
                                         s.WriteFile(L"in/c.bin", RandomBytes(500000, 3))};
    std::string joined;
    for (const CString& input : inputs)
        joined += CScratchFolder::ReadFile(input);
    const std::set<std::string> added = {"a.bin", "b.bin", "c.bin"};
    const CString archive = JoinPath(out, L"x.zip");
    const CString merged = JoinPath(out, L"joined.bin");
    const std::string notZip = RandomBytes(300000, 4);
    std::string oldZip;
    {
        CScratchFolder made;
        made.WriteFile(L"old.txt", "an entry made by zip\n");
        ASSERT_EQ(RunCommandIn(made.Path(), {"zip", "-q", "old.zip", "old.txt"}), 0);
        oldZip = CScratchFolder::ReadFile(made / L"old.zip");
    }

    auto pack = [&](bool bOpen) {
        CTickingProgress progress;
        CZipPacker packer;
        INIPACK ini;
        ini.bFastAppend = 1;
        ini.bFilesWithoutPaths = 1;
        ini.nMethod = 0;
        ini.nLevel = 0;
        if (!(bOpen ? packer.OpenArchive(archive) : packer.CreateArchive(archive)))
            return false;
        packer.SetHandleDialogProgress(progress.GetSafeHwnd());
        packer.SetIni(ini);
        bool ok = true;
        for (const CString& input : inputs)
            ok = packer.AddFileToArchive(input) && ok;
        Tick(); // every item written, the archive not closed yet
        return packer.CloseArchive() && ok;
    };
    // A ZIP archive at the name is the old one (or none), or holds every item.
    auto zipOldOrWhole = [&](const std::string* old) {
        if (!PathExists(archive)) {
            EXPECT_EQ(old, nullptr);
            return;
        }
        if (old && CScratchFolder::ReadFile(archive) == *old)
            return;
        EXPECT_TRUE(UnzipAccepts(archive));
        EXPECT_EQ(ZipNames(archive), added);
    };
    CSplitMerge::HOOKS hooks;
    hooks.progress = [](std::uint64_t, std::uint64_t, const CString&) { Tick(); };
    const std::uint64_t partSize = 300000;

    const ROW rows[] = {
        {"create", {}, [&] { return pack(false); }, [&] { zipOldOrWhole(nullptr); }},
        {"replace a non-ZIP", {{L"x.zip", notZip}}, [&] { return pack(false); }, [&] { zipOldOrWhole(&notZip); }},
        // Changed in place: whole at our next open, with the old entries and whole new ones.
        {"add a selection", {{L"x.zip", oldZip}}, [&] { return pack(true); },
         [&] {
             {
                 CZipPacker next;
                 EXPECT_TRUE(next.OpenArchive(archive)) << next.GetDetailedErrorMessage().ToUtf8();
             }
             EXPECT_TRUE(UnzipAccepts(archive));
             std::set<std::string> names = ZipNames(archive);
             EXPECT_EQ(names.erase("old.txt"), 1u);
             EXPECT_TRUE(std::includes(added.begin(), added.end(), names.begin(), names.end()));
         }},
        // Parts from .001 on, each a whole slice of the source.
        {"split", {},
         [&] { return CSplitMerge().Split(inputs[0], out, partSize, 0, hooks) == CSplitMerge::Finished; },
         [&] {
             const std::string source = joined.substr(0, 700000);
             int k = 1;
             for (; PathExists(CSplitMerge::PartPath(out, L"a.bin", k)); ++k)
                 EXPECT_TRUE(CScratchFolder::ReadFile(CSplitMerge::PartPath(out, L"a.bin", k)) ==
                             source.substr((k - 1) * partSize, partSize))
                     << "part " << k;
             EXPECT_FALSE(PathExists(CSplitMerge::PartPath(out, L"a.bin", k + 1))); // no gap
         }},
        {"merge to a new name", {},
         [&] { return CSplitMerge().Merge(inputs, merged, hooks) == CSplitMerge::Finished; },
         [&] {
             EXPECT_TRUE(!PathExists(merged) || CScratchFolder::ReadFile(merged) == joined);
         }},
        {"merge over a file", {{L"joined.bin", "the old output"}},
         [&] { return CSplitMerge().Merge(inputs, merged, hooks) == CSplitMerge::Finished; },
         [&] {
             const std::string now = CScratchFolder::ReadFile(merged);
             EXPECT_TRUE(now == "the old output" || now == joined);
         }},
    };

    auto prepare = [&](const ROW& row) {
        RunCommand({"rm", "-rf", out.ToUtf8()});
        ASSERT_TRUE(CreateDirectoryW(out));
        for (const auto& [name, bytes] : row.before)
            s.WriteFile(L"out/" + name, bytes);
    };
    for (const ROW& row : rows) {
        SCOPED_TRACE(row.label);
        prepare(row);
        const int total = RunInChild(row.work, 0, tickFile);
        ASSERT_GT(total, 4);
        row.check();
        EXPECT_EQ(Hidden(out), std::vector<std::string>());
        std::set<int> moments = {1, 2, total / 3, total / 2, 2 * total / 3, total - 2, total - 1, total};
        for (int moment : moments) {
            SCOPED_TRACE("killed at tick " + std::to_string(moment) + " of " + std::to_string(total));
            prepare(row);
            EXPECT_EQ(RunInChild(row.work, moment, tickFile), -1);
            row.check();
            for (const std::string& name : Hidden(out))
                EXPECT_TRUE(IsOurs(name)) << name;
            SweepLeftoverFiles(); // as the next start of the program or the helper
            EXPECT_EQ(Hidden(out), std::vector<std::string>());
        }
    }
    if (cache)
        ::setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
}
