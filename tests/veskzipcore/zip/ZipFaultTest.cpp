// The ZIP engine under faults: processes killed in the middle of a change, a
// full disk, a second writer, and hostile archives made by python3 now.
#include "veskzipcore/veskzipcore.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <set>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::set<std::string> ListedNames(const CString& archive)
{
    std::set<std::string> names;
    CZipUnpacker reader;
    if (!reader.OpenArchive(archive))
        return names;
    ZIPFILESHORTINFO record;
    for (bool ok = reader.FindFile(); ok;) {
        ok = reader.FindNextFileW();
        if (!reader.GetFileShortInfo(record))
            break;
        names.insert(record.strPath.ToUtf8());
    }
    return names;
}

// Runs work in a child process; returns its exit status (work's result 0/1).
int RunInChild(const std::function<int()>& work)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(work());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Starts work in a child and kills it (SIGKILL) after delay.
void KillAfter(const std::function<bool()>& work, std::chrono::microseconds delay)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(work() ? 0 : 1);
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

INIPACK StoreSettings()
{
    INIPACK ini;
    ini.bFastAppend = 1;
    ini.nMethod = 0;
    ini.nLevel = 0;
    return ini;
}

class ZipFault : public ::testing::Test
{
protected:
    // The archive every change starts from: made by zip, two small entries.
    void MakeOriginal()
    {
        m_scratch.WriteFile(L"old/one.txt", "first entry of the old archive\n");
        m_scratch.WriteFile(L"old/two.txt", RandomBytes(5000, 3));
        ASSERT_EQ(RunCommandIn(m_scratch.Path(), {"zip", "-q", "-r", "original.zip", "old"}), 0);
        m_original = CScratchFolder::ReadFile(m_scratch / L"original.zip");
    }

    // Kills a change at a table of moments spread over how long it takes
    // undisturbed; afterwards the archive opens (an interrupted change is
    // undone by the open), passes 7z t, and holds the old or the new entries.
    // Returns how many of the kills left a change for the open to undo.
    int KillAtMoments(const std::function<bool(const CString& archive)>& change, const std::string& start,
                      int runsEach)
    {
        int restored = 0;
        const CString work = m_scratch / L"work.zip";
        m_scratch.WriteFile(L"work.zip", start);
        const std::set<std::string> oldNames = ListedNames(work);
        const auto begun = std::chrono::steady_clock::now();
        EXPECT_EQ(RunInChild([&] { return change(work) ? 0 : 1; }), 0);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begun);
        const std::set<std::string> newNames = ListedNames(work);
        EXPECT_NE(oldNames, newNames);

        static const double kMoments[] = {0.01, 0.05, 0.15, 0.3, 0.45, 0.6, 0.75, 0.9, 0.99};
        for (double moment : kMoments) {
            for (int run = 0; run < runsEach; ++run) {
                SCOPED_TRACE(std::to_string(moment) + " of " + std::to_string(took.count()) + " us, run " +
                             std::to_string(run));
                m_scratch.WriteFile(L"work.zip", start);
                KillAfter([&] { return change(work); },
                          std::chrono::microseconds(static_cast<long>(took.count() * moment)));
                {
                    CZipPacker packer; // the next open for writing puts back what was cut off
                    EXPECT_TRUE(packer.OpenArchive(work)) << packer.GetDetailedErrorMessage().ToUtf8();
                    restored += packer.WasArchiveRestored();
                }
                EXPECT_FALSE(PathExists(m_scratch / L".~work.zip.vesk-undo"));
                EXPECT_FALSE(PathExists(m_scratch / L"_$_~work.zip"));
                std::string out;
                EXPECT_EQ(RunCommand({"7z", "t", work.ToUtf8()}, &out), 0) << out;
                const std::set<std::string> names = ListedNames(work);
                EXPECT_TRUE(names == oldNames || names == newNames);
            }
        }
        return restored;
    }

    CScratchFolder m_scratch;
    CScopedHost m_host;
    std::string m_original;
};

} // namespace

TEST_F(ZipFault, KilledFolderAddLeavesTheOldOrTheNewArchive)
{
    MakeOriginal();
    for (int i = 0; i < 24; ++i)
        m_scratch.WriteFile(L"src/d" + CString(std::to_wstring(i % 3).c_str()) + L"/f" +
                                CString(std::to_wstring(i).c_str()) + L".bin",
                            RandomBytes(1 << 20, static_cast<unsigned>(i)));
    const CString src = m_scratch / L"src";
    EXPECT_GT(KillAtMoments(
        [&](const CString& archive) {
            CZipPacker packer;
            packer.SetIni(StoreSettings());
            return packer.OpenArchive(archive) && packer.AddFolderToArchive(src, src) && packer.CloseArchive();
        },
        m_original, 2), 0);
}

TEST_F(ZipFault, KilledAppendAndKilledRemoveLeaveTheOldOrTheNewArchive)
{
    MakeOriginal();
    const CString big = m_scratch.WriteFile(L"big.bin", RandomBytes(24 << 20, 5));
    EXPECT_GT(KillAtMoments(
        [&](const CString& archive) {
            CZipPacker packer;
            packer.SetIni(StoreSettings());
            return packer.OpenArchive(archive) && packer.AddFileToArchive(big) && packer.CloseArchive();
        },
        m_original, 2), 0);

    // Remove through the temporary archive: a copy of a large archive.
    ASSERT_EQ(RunCommandIn(m_scratch.Path(), {"zip", "-q", "-0", "large.zip", "big.bin", "old/one.txt"}), 0);
    // The temporary archive is its own undo: nothing to restore, and a
    // leftover goes with the next open.
    EXPECT_EQ(KillAtMoments(
                  [&](const CString& archive) {
                      CZipPacker packer;
                      return packer.OpenArchive(archive) && packer.RemoveFile(L"old/one.txt") && packer.CloseArchive();
                  },
                  CScratchFolder::ReadFile(m_scratch / L"large.zip"), 2),
              0);
}

// A change cut off after its undo record: the reader's open (as the archive
// browser's) and the writer's open both put the archive back and say so.
TEST_F(ZipFault, EitherOpenRestoresACutOffChangeAndSaysSo)
{
    MakeOriginal();
    const CString archive = m_scratch / L"cut.zip";
    const CString file = m_scratch.WriteFile(L"new.bin", RandomBytes(300000, 8));
    for (int opener = 0; opener < 2; ++opener) {
        m_scratch.WriteFile(L"cut.zip", m_original);
        // The child adds a file and dies before the new directory is written:
        // its undo record is all that tells where the old directory was.
        ASSERT_EQ(RunInChild([&] {
                      class CCutOff : public CZipPacker
                      {
                      public:
                          bool Cut(const CString& path) { return FastPackFile(path, L"new.bin") == ADDRESULT::Added; }
                      } packer;
                      packer.SetIni(StoreSettings());
                      if (!packer.OpenArchive(archive) || !packer.Cut(file))
                          return 1;
                      ::_exit(0); // no close: the directory is never written
                  }),
                  0);
        ASSERT_TRUE(PathExists(m_scratch / L".~cut.zip.vesk-undo"));
        ASSERT_NE(RunCommand({"7z", "t", archive.ToUtf8()}), 0); // the old directory is overwritten
        if (opener == 0) {
            CZipUnpacker reader;
            ASSERT_TRUE(reader.OpenArchive(archive)) << reader.GetDetailedErrorMessage().ToUtf8();
            EXPECT_TRUE(reader.WasArchiveRestored());
        } else {
            CZipPacker packer;
            ASSERT_TRUE(packer.OpenArchive(archive)) << packer.GetDetailedErrorMessage().ToUtf8();
            EXPECT_TRUE(packer.WasArchiveRestored());
        }
        EXPECT_TRUE(CScratchFolder::ReadFile(archive) == m_original);
        EXPECT_FALSE(PathExists(m_scratch / L".~cut.zip.vesk-undo"));
        CZipUnpacker again;
        ASSERT_TRUE(again.OpenArchive(archive));
        EXPECT_FALSE(again.WasArchiveRestored());
    }
}

TEST_F(ZipFault, SecondWriterIsRefusedWhileTheFirstHoldsTheArchive)
{
    MakeOriginal();
    const CString archive = m_scratch.WriteFile(L"held.zip", m_original);
    CZipPacker first;
    ASSERT_TRUE(first.OpenArchive(archive));
    CZipPacker second;
    EXPECT_FALSE(second.OpenArchive(archive));
    EXPECT_EQ(second.GetDetailedErrorMessage(), CString(CZipPacker::kErrorLocked));
    EXPECT_FALSE(second.CreateArchive(archive));
    EXPECT_EQ(second.GetDetailedErrorMessage(), CString(CZipPacker::kErrorLocked));
    CZipUnpacker reader; // reading is never refused
    EXPECT_TRUE(reader.OpenArchive(archive));
    first.CloseArchive();
    EXPECT_TRUE(second.OpenArchive(archive));
}

// A full disk (a small tmpfs in a mount namespace of a child): a folder add
// and an edit through the temporary archive fail with their texts, and the
// archive stays byte for byte as it was.
TEST_F(ZipFault, FullDiskLeavesTheArchiveByteIdentical)
{
    MakeOriginal();
    for (int i = 0; i < 2000; ++i)
        m_scratch.WriteFile(L"empties/e" + CString(std::to_wstring(i).c_str()) + L".txt", "");
    m_scratch.WriteFile(L"randoms/r.bin", RandomBytes(3 << 20, 11));
    m_scratch.WriteFile(L"spills/s.bin", RandomBytes(5 << 20, 12));
    m_scratch.WriteFile(L"spills/t.txt", "a small file that would fit after it");
    m_scratch.WriteFile(L"kept.bin", RandomBytes(600 << 10, 13));
    ASSERT_EQ(RunCommandIn(m_scratch.Path(), {"zip", "-q", "-0", "edit.zip", "kept.bin", "old/one.txt"}), 0);
    const std::string editStart = CScratchFolder::ReadFile(m_scratch / L"edit.zip");
    const CString disk = m_scratch / L"disk";
    ASSERT_TRUE(CreateDirectoryW(disk));
    auto addFolder = [&](const wchar_t* folder) {
        return [this, folder](CZipPacker& packer) {
            const CString source = m_scratch / folder;
            return packer.AddFolderToArchive(source, source);
        };
    };
    struct Case
    {
        const char* name;
        const std::string& start;
        std::size_t freeBytes; // left after the archive and a filler
        std::function<bool(CZipPacker&)> change;
        const wchar_t* text;
    } cases[] = {
        // The entries fit, the growing directory does not.
        {"empties", m_original, 160 * 1024, addFolder(L"empties"), CZipPacker::kErrorWriting},
        // The data does not fit.
        {"randoms", m_original, 256 * 1024, addFolder(L"randoms"), CZipPacker::kErrorWriting},
        // A file compressed aside outgrows memory and the disk.
        {"spills", m_original, 256 * 1024, addFolder(L"spills"), CZipPacker::kErrorWriting},
        // The kept entry's copy into the temporary archive does not fit.
        {"remove", editStart, 256 * 1024, [](CZipPacker& packer) { return packer.RemoveFile(L"old/one.txt"); },
         CZipPacker::kErrorTempArchive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int result = RunInChild([&] {
            if (::unshare(CLONE_NEWNS) != 0)
                return 77;
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", disk.ToUtf8().c_str(), "tmpfs", 0, "size=1m") != 0)
                return 77;
            const CString archive = JoinPath(disk, L"a.zip");
            {
                CFileHandle f;
                if (!f.Open(archive, CFileHandle::modeWrite | CFileHandle::modeCreate) ||
                    !f.Write(c.start.data(), c.start.size()))
                    return 10;
                // A filler takes every block, then gives back the case's room.
                CFileHandle filler;
                const std::string block(4096, 'f');
                if (!filler.Open(JoinPath(disk, L"filler"), CFileHandle::modeWrite | CFileHandle::modeCreate))
                    return 11;
                std::uint64_t total = 0;
                while (filler.Write(block.data(), block.size()))
                    total += block.size();
                filler.SetLength(total > c.freeBytes ? total - c.freeBytes : 0);
            }
            CZipPacker packer;
            packer.SetIni(StoreSettings());
            if (!packer.OpenArchive(archive))
                return 12;
            if (c.change(packer))
                return 13; // it fitted after all
            if (packer.GetDetailedErrorMessage() != CString(c.text))
                return 14;
            if (!packer.CloseArchive())
                return 15;
            if (CScratchFolder::ReadFile(archive) != c.start)
                return 16;
            if (PathExists(JoinPath(disk, L".~a.zip.vesk-undo")) || PathExists(JoinPath(disk, L"_$_~a.zip")))
                return 17;
            return 0;
        });
        if (result == 77)
            GTEST_SKIP() << "no mount namespace here (unshare or mount refused): the full-disk case needs "
                            "CAP_SYS_ADMIN";
        EXPECT_EQ(result, 0);
    }
}

// Every false of the writer carries the text that names its cause.
TEST_F(ZipFault, EveryWriterFailureHasItsText)
{
    MakeOriginal();
    const CString archive = m_scratch.WriteFile(L"t.zip", m_original);
    const CString sfx = m_scratch.WriteFile(L"sfx.zip", "stub" + m_original);
    const CString file = m_scratch.WriteFile(L"file.txt", "data");
    const CString text = m_scratch.WriteFile(L"text.zip", "not an archive at all, just some words");
    INIPACK fast = StoreSettings();
    INIPACK badMethod = fast;
    badMethod.nMethod = 7;
    INIPACK noPassword = fast;
    noPassword.bEncrypt = 1;
    noPassword.nEncryption = 3;
    INIPACK asking;
    asking.bAskBeforeUpdating = 1;
    asking.bFilesWithoutPaths = 1;
    struct Case
    {
        const char* what;
        std::function<bool(CZipPacker&)> call;
        const wchar_t* text;
    } cases[] = {
        {"missing archive", [&](CZipPacker& p) { return p.OpenArchive(m_scratch / L"none.zip"); },
         CZipPacker::kErrorOpeningFile},
        {"not an archive", [&](CZipPacker& p) { return p.OpenArchive(text); }, CZipPacker::kErrorStructure},
        {"nothing open", [&](CZipPacker& p) { return p.AddFileToArchive(file); }, CZipPacker::kErrorNotOpen},
        {"missing file", [&](CZipPacker& p) { p.SetIni(fast); return p.OpenArchive(archive) && p.AddFileToArchive(m_scratch / L"gone"); },
         CZipPacker::kErrorReadingFile},
        {"unknown method", [&](CZipPacker& p) { p.SetIni(badMethod); return p.OpenArchive(archive) && p.AddFileToArchive(file); },
         CZipPacker::kErrorMethod},
        {"empty password", [&](CZipPacker& p) { p.SetIni(noPassword); return p.OpenArchive(archive) && p.AddFileToArchive(file); },
         CZipPacker::kErrorEncryption},
        {"self-extractor", [&](CZipPacker& p) { p.SetIni(fast); return p.OpenArchive(sfx) && p.AddFileToArchive(file); },
         CZipPacker::kErrorPrefix},
        {"remove a missing entry", [&](CZipPacker& p) { return p.OpenArchive(archive) && p.RemoveFile(L"nope"); },
         CZipPacker::kErrorNotFound},
        {"rename to nothing", [&](CZipPacker& p) { return p.OpenArchive(archive) && p.RenameFile(L"old/one.txt", L"/"); },
         CZipPacker::kErrorEntryName},
        {"update declined", [&](CZipPacker& p) {
             m_scratch.WriteFile(L"one.txt", "new");
             p.SetIni(asking);
             return p.OpenArchive(archive) && p.AddFileToArchiveFolder(m_scratch / L"one.txt", L"old");
         },
         CZipPacker::kErrorNotReplaced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CZipPacker packer;
        EXPECT_FALSE(c.call(packer));
        EXPECT_TRUE(packer.IsDetailedError());
        EXPECT_EQ(packer.GetDetailedErrorMessage(), CString(c.text));
        packer.CloseArchive();
        EXPECT_TRUE(CScratchFolder::ReadFile(archive) == m_original);
    }
}
