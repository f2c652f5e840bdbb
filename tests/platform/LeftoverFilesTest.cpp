#include "platform/LeftoverFiles.h"

#include "platform/FileSystem.h"
#include "platform/SafePath.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A child process that runs work, tells the parent it is done and waits to
// be killed, as a run of the program cut off in the middle.
class CChild
{
public:
    explicit CChild(const std::function<void()>& work)
    {
        int ends[2];
        if (::pipe(ends) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ends[0]);
            work();
            const char done = 1;
            (void)!::write(ends[1], &done, 1);
            for (;;)
                ::pause();
        }
        ::close(ends[1]);
        char done = 0;
        m_bReady = m_pid > 0 && ::read(ends[0], &done, 1) == 1;
        ::close(ends[0]);
    }
    ~CChild() { Kill(); }
    void Kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }
    // Killed but not yet reaped: a zombie until the destructor waits for it.
    void KillLeavingZombie()
    {
        ::kill(m_pid, SIGKILL);
        siginfo_t info {};
        ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT);
    }
    bool IsReady() const { return m_bReady; }
    pid_t GetPid() const { return m_pid; }

private:
    pid_t m_pid = 0;
    bool m_bReady = false;
};

class CScopedCacheHome
{
public:
    explicit CScopedCacheHome(const CString& path)
    {
        if (const char* old = std::getenv("XDG_CACHE_HOME")) {
            m_bHad = true;
            m_old = old;
        }
        CreateDirectoryW(path);
        ::setenv("XDG_CACHE_HOME", path.ToUtf8().c_str(), 1);
    }
    ~CScopedCacheHome()
    {
        if (m_bHad)
            ::setenv("XDG_CACHE_HOME", m_old.c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
    }

private:
    bool m_bHad = false;
    std::string m_old;
};

std::vector<std::string> Names(const CString& folder)
{
    std::vector<FOLDERITEM> items;
    ListFolder(folder, items);
    std::vector<std::string> names;
    for (const FOLDERITEM& item : items)
        names.push_back(item.strName.ToUtf8());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(LeftoverFilesTest, NamesOfAProcessAreTold)
{
    struct NAMECASE
    {
        const char* name;
        bool bOfPid;
    } cases[] = {
        {".vesk-copy-4242-abcdefghijkl", true},
        {".vesk-merge-4242-abcdefghijkl", true},
        {".vesk-unpack-4242-abcdefghij.tmp", true},
        {".big.zip.vesk-4242-0badcafe.tmp", true},
        {"Documents.vesk-link-4242-0", true},
        {".vesk-copy-42424-abcdefghijkl", false}, // another process
        {".vesk-copy-424-abcdefghijkl", false},
        {".vesk-copy-4242-", false},               // nothing after the id
        {".vesk-copy-abcdefghijkl", false},        // no id at all
        {"report-4242-final.txt", false},          // not our mark
        {".~big.zip.vesk-undo", false},
    };
    for (const NAMECASE& c : cases)
        EXPECT_EQ(IsTemporaryNameOf(c.name, 4242), c.bOfPid) << c.name;

    std::string archive;
    EXPECT_TRUE(IsUndoRecordName(".~big.zip.vesk-undo", archive));
    EXPECT_EQ(archive, "big.zip");
    EXPECT_FALSE(IsUndoRecordName(".~.vesk-undo", archive));
    EXPECT_FALSE(IsUndoRecordName("~big.zip.vesk-undo", archive));

    const std::string made = MakeTemporaryName(".vesk-copy-");
    EXPECT_TRUE(IsTemporaryNameOf(made, ::getpid())) << made;
}

// What a killed run left is removed at the next sweep, once the run is over,
// and only when it was that run's own: a live run's files, another account's,
// links, names that are not ours and records of an archive that is still
// there are kept.
TEST(LeftoverFilesTest, SweepRemovesOnlyWhatADeadRunOfOursLeft)
{
    CScratchFolder scratch;
    CScopedCacheHome cache(scratch / L"cache");
    const CString data = scratch / L"data";
    ASSERT_TRUE(CreateDirectoryW(data));
    scratch.WriteFile(L"data/here.zip", "archive");

    CChild run([&]() {
        auto folder = SafeOpenFolder(data, CString());
        CFileHandle file;
        CString name;
        if (!folder || !folder->CreateTemporaryFile(".vesk-copy-", file, name, 0644))
            _exit(1);
        file.Write("half", 4);
        // Records as the undo writer leaves them: one of an archive that is
        // gone since, one of an archive still there.
        NoteLeftoverFolder(data);
        for (const char* record : {"/.~gone.zip.vesk-undo", "/.~here.zip.vesk-undo"}) {
            CFileHandle out;
            out.Open(data + CString::FromUtf8(record),
                     CFileHandle::modeWrite | CFileHandle::modeCreate | CFileHandle::modeExclusive, 0600);
        }
        const std::string id = std::to_string(::getpid());
        (void)!::symlink("here.zip", (data.ToUtf8() + "/.vesk-copy-" + id + "-alink").c_str());
    });
    ASSERT_TRUE(run.IsReady());
    const std::string id = std::to_string(run.GetPid());
    scratch.WriteFile(L"data/.vesk-copy-notes", "a name of ours without an id");
    scratch.WriteFile(L"data/report.txt", "the user's");
    const bool bRoot = ::geteuid() == 0;
    const CString foreign = JoinPath(data, CString::FromUtf8(".vesk-copy-" + id + "-foreign"));
    if (bRoot) {
        scratch.WriteFile(L"data/.vesk-copy-" + CString::FromUtf8(id) + L"-foreign", "another account's");
        ASSERT_EQ(::chown(foreign.ToUtf8().c_str(), 65534, 65534), 0);
    }
    const std::vector<std::string> before = Names(data);
    ASSERT_EQ(before.size(), bRoot ? 8u : 7u);

    // Running: nothing of it goes.
    EXPECT_EQ(SweepLeftoverFiles(), 0);
    EXPECT_EQ(Names(data), before);
    const std::string note = id + "-";
    auto hasNote = [&]() {
        for (const std::string& name : Names(GetLeftoverNotesFolder()))
            if (name.compare(0, note.size(), note) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(hasNote());

    run.Kill();
    EXPECT_EQ(SweepLeftoverFiles(), 2);
    std::vector<std::string> kept = {".vesk-copy-" + id + "-alink", ".vesk-copy-notes", ".~here.zip.vesk-undo",
                                     "here.zip", "report.txt"};
    if (bRoot)
        kept.push_back(".vesk-copy-" + id + "-foreign");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Names(data), kept);
    EXPECT_FALSE(hasNote());
    EXPECT_EQ(SweepLeftoverFiles(), 0);
    if (!bRoot)
        std::cout << "[ NOTE ] another account's file is only planted when the test runs as root\n";
}

// A folder that a running process noted too may hold that process's undo
// records in use: the dead run's records there are kept, its own temporary
// files still go.
TEST(LeftoverFilesTest, RecordsInAFolderOfARunningProcessAreKept)
{
    CScratchFolder scratch;
    CScopedCacheHome cache(scratch / L"cache");
    const CString data = scratch / L"data";
    ASSERT_TRUE(CreateDirectoryW(data));
    CChild dead([&]() {
        auto folder = SafeOpenFolder(data, CString());
        CFileHandle file;
        CString name;
        if (!folder || !folder->CreateTemporaryFile(".vesk-merge-", file, name))
            _exit(1);
        CFileHandle record;
        record.Open(JoinPath(data, L".~moved.zip.vesk-undo"),
                    CFileHandle::modeWrite | CFileHandle::modeCreate | CFileHandle::modeExclusive, 0600);
    });
    CChild live([&]() { NoteLeftoverFolder(data); });
    ASSERT_TRUE(dead.IsReady() && live.IsReady());
    dead.KillLeavingZombie();
    EXPECT_EQ(SweepLeftoverFiles(), 1);
    EXPECT_EQ(Names(data), std::vector<std::string>{".~moved.zip.vesk-undo"});
    // Once no run uses the folder, a record of an archive that is gone goes too.
    live.Kill();
    EXPECT_EQ(SweepLeftoverFiles(), 1);
    EXPECT_TRUE(Names(data).empty());
}
