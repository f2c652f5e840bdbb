/*
 * Runs the copy functions on real files in a scratch folder and checks the result through system
 * calls and outside commands rather than through the code under test. The first test follows a
 * successful copy onto three kinds of target, the second walks through cancelled and failing
 * copies, and the third copies links. Each test ends its work on a folder by asking Leftovers
 * whether a temporary name stayed behind, so a copy has to tidy up on success and on failure
 * alike.
 */
#include "platform/FileCopy.h"

#include "platform/FileSystem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Uses lstat so that a link at the path shows up as a link, not as the file it points to. If the
// call fails, the failure is recorded and the zeroed struct comes back, so later mode checks fail
// too.
struct stat LinkStat(const CString& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.ToUtf8().c_str(), &st), 0) << path.ToUtf8();
    return st;
}

// Names in a folder that a copy left behind under a temporary name.
std::vector<std::string> Leftovers(const CString& folder)
{
    std::vector<FOLDERITEM> items;
    ListFolder(folder, items);
    std::vector<std::string> names;
    // The prefix is 11 characters long, the length passed to Left; both have to change together.
    for (const FOLDERITEM& item : items)
        if (item.strName.Left(11) == L".vesk-copy-")
            names.push_back(item.strName.ToUtf8());
    return names;
}

std::string ReadLinkText(const CString& path)
{
    char text[4096];
    // readlink writes no terminating NUL, so the string is built from the returned length. A
    // failure gives an empty string.
    const ssize_t n = ::readlink(path.ToUtf8().c_str(), text, sizeof text);
    return n < 0 ? std::string() : std::string(text, static_cast<std::size_t>(n));
}

} // namespace

TEST(FileCopyTest, CopiesDataModeAndTimeInBlocksOverFilesAndLinks)
{
    CScratchFolder dir;
    // Three bytes over 1 MiB: at no more than 256 KiB a step this needs at least five steps, and
    // the size is not a multiple of the block.
    const std::string data = RandomBytes((1 << 20) + 3, 7);
    const CString source = dir.WriteFile(L"src/data.bin", data);
    ASSERT_EQ(::chmod(source.ToUtf8().c_str(), 04751), 0);
    // UTIME_OMIT leaves the access time alone. The odd nanoseconds catch a copy that keeps only
    // whole seconds.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.ToUtf8().c_str(), times, 0), 0);
    const CString readOnly = dir.WriteFile(L"dst/readonly.bin", "old");
    ASSERT_EQ(::chmod(readOnly.ToUtf8().c_str(), 0444), 0);
    const CString other = dir.WriteFile(L"dst/other.txt", "the link's target");
    // The link text is relative to dst, so writing through the link would change other.txt, which
    // is read again after the loop.
    ASSERT_EQ(::symlink("other.txt", (dir / L"dst/link.bin").ToUtf8().c_str()), 0);

    // A new name, a read-only file, and a link that is replaced, never written through.
    for (const wchar_t* name : {L"dst/new.bin", L"dst/readonly.bin", L"dst/link.bin"}) {
        SCOPED_TRACE(CString(name).ToUtf8());
        const CString target = dir / name;
        std::vector<std::uint64_t> seen;
        CString error;
        ASSERT_TRUE(CopyFileExW(
            source, target,
            [&](std::uint64_t total, std::uint64_t copied) {
                EXPECT_EQ(total, data.size());
                seen.push_back(copied);
                return true;
            },
            error))
            << error.ToUtf8();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front(), 0u);
        EXPECT_EQ(seen.back(), data.size());
        // The counts are unsigned, so a count that went backwards would wrap to a huge step and
        // fail here as well.
        for (std::size_t i = 1; i < seen.size(); ++i)
            EXPECT_LE(seen[i] - seen[i - 1], 256u * 1024u);
        EXPECT_EQ(RunCommand({"cmp", source.ToUtf8(), target.ToUtf8()}), 0);
        const struct stat st = LinkStat(target);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0751u); // never the set-user bit
        EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
        EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    }
    EXPECT_EQ(CScratchFolder::ReadFile(other), "the link's target");
    EXPECT_TRUE(Leftovers(dir / L"dst").empty());
}

TEST(FileCopyTest, CancelOrFailureLeavesTheTargetAsItWasAndNoTemporaryFile)
{
    CScratchFolder dir;
    const CString source = dir.WriteFile(L"src/big.bin", RandomBytes(3 << 20, 3));
    const CString fifo = dir / L"src/fifo";
    // Nobody opens the other end, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo(fifo.ToUtf8().c_str(), 0600), 0);
    const CString target = dir.WriteFile(L"dst/big.bin", "old contents");
    ASSERT_TRUE(CreateDirectoryW(dir / L"dst/folder"));

    struct
    {
        const char* name;
        CString from;
        CString to;
        int cancelAt; // the progress call that cancels; -1 none
        const char* error;
        bool bCancelled;
    } cases[] = {
        {"cancelled after the first block", source, target, 1, "was interrupted", true},
        {"cancelled before any data", source, target, 0, "was interrupted", true},
        {"a FIFO is refused without waiting", fifo, target, -1, "it is not a regular file", false},
        {"a folder stands at the target", source, dir / L"dst/folder", -1, "Is a directory", false},
        {"the target's folder is missing", source, dir / L"missing/big.bin", -1, "No such file or directory", false},
        {"the source is missing", dir / L"src/none", target, -1, "No such file or directory", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        CString error;
        bool bCancelled = false;
        // The counter starts at 0: with cancelAt 1 the first call returns true and the second, 1
        // != 1, returns false and cancels. With -1 no call ever matches.
        EXPECT_FALSE(CopyFileExW(
            c.from, c.to, [&](std::uint64_t, std::uint64_t) { return calls++ != c.cancelAt; }, error, &bCancelled));
        EXPECT_NE(error.ToUtf8().find(c.error), std::string::npos) << error.ToUtf8();
        EXPECT_EQ(bCancelled, c.bCancelled);
        EXPECT_EQ(CScratchFolder::ReadFile(target), "old contents");
        EXPECT_TRUE(IsFolderPath(dir / L"dst/folder"));
        EXPECT_TRUE(Leftovers(dir / L"dst").empty());
    }
}

TEST(FileCopyTest, LinksAreCopiedAsTheirTextNeverFollowed)
{
    CScratchFolder dir;
    ASSERT_TRUE(CreateDirectoryW(dir / L"src"));
    // The text points at nothing, so a copy that followed the link would find no file to read.
    ASSERT_EQ(::symlink("../nowhere/x", (dir / L"src/dangling").ToUtf8().c_str()), 0);
    const CString existing = dir.WriteFile(L"dst/dangling", "a file in the way");
    CString error;
    ASSERT_TRUE(CopySymbolicLinkW(dir / L"src/dangling", existing, error)) << error.ToUtf8();
    EXPECT_EQ(ReadLinkText(existing), "../nowhere/x");
    EXPECT_TRUE(Leftovers(dir / L"dst").empty());
    EXPECT_FALSE(CopySymbolicLinkW(dir / L"src/none", dir / L"dst/none", error));
    EXPECT_NE(error.ToUtf8().find("No such file"), std::string::npos) << error.ToUtf8();
}
