/*
 * Tests the layer that keeps written files below a target folder, from plain text checks on entry
 * names up to files that are written first and named later. Hostile names and planted links are
 * tried first, then the ordinary path of creating folders, opening files and renaming them into
 * place. CSafeWriteFolder has to enter a folder before it can create files there, and the folder
 * it hands out stays usable on its own. The last test plays out a race for the final name between
 * Create and Commit.
 */
#include "platform/PendingFile.h"
#include "platform/SafePath.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

// One row for SafeJoinPath: the entry name, a description printed when a check fails, and the full
// path expected below /t.
struct JoinCase
{
    const wchar_t* entry;
    const wchar_t* what;
    const wchar_t* expected; // null: refused
};

TEST(SafePathTest, JoinRefusesHostileEntryNames)
{
    // Only a slash separates components. Empty ones, single dots and a leading drive are dropped,
    // so C:/Windows/x.dll ends up below /t, while c:x.txt is one ordinary name. Any component that
    // is exactly two dots refuses the whole path, even a/.. which would not leave the target. A
    // path with nothing left, such as "/" or "C:", is refused too.
    const JoinCase cases[] = {
        {L"docs/readme.txt", L"ordinary", L"/t/docs/readme.txt"},
        {L"docs\\sub\\a.txt", L"a backslash is a character of a name", L"/t/docs\\sub\\a.txt"},
        {L"/etc/passwd", L"absolute path", L"/t/etc/passwd"},
        {L"//server/share/x", L"UNC-like path", L"/t/server/share/x"},
        {L"C:/Windows/x.dll", L"drive prefix", L"/t/Windows/x.dll"},
        {L"C:\\Windows\\x.dll", L"a name with a drive and backslashes", L"/t/C:\\Windows\\x.dll"},
        {L"c:x.txt", L"drive-relative name keeps its text", L"/t/c:x.txt"},
        {L"./a/./b", L"dot components", L"/t/a/b"},
        {L"a//b", L"empty components", L"/t/a/b"},
        {L"..", L"parent alone", nullptr},
        {L"../evil", L"leading parent", nullptr},
        {L"a/../../evil", L"parent in the middle", nullptr},
        {L"a\\..\\..\\evil", L"dots between backslashes are one name", L"/t/a\\..\\..\\evil"},
        {L"a/..", L"trailing parent", nullptr},
        {L"ok/\x01name", L"control character", nullptr},
        {L"new\nline", L"line break", nullptr},
        {L"del\x7f", L"DEL character", nullptr},
        {L"", L"empty", nullptr},
        {L"/", L"only a separator", nullptr},
        {L"C:", L"only a drive", nullptr},
        {L"...", L"three dots is a name", L"/t/..."},
        {L"..a", L"dots in a name", L"/t/..a"},
    };
    for (const JoinCase& c : cases) {
        CString full;
        bool ok = SafeJoinPath(L"/t", c.entry, full);
        if (c.expected) {
            EXPECT_TRUE(ok) << CString(c.what).ToUtf8();
            EXPECT_EQ(full, c.expected) << CString(c.what).ToUtf8();
        } else {
            EXPECT_FALSE(ok) << CString(c.what).ToUtf8();
        }
    }
    std::wstring withNul = L"a";
    // The NUL is appended as a character because a literal passed as a pointer would end there,
    // and the b behind it would be lost.
    withNul += L'\0';
    withNul += L"b";
    CString full;
    EXPECT_FALSE(SafeJoinPath(L"/t", CString(withNul), full));
    EXPECT_TRUE(IsRefusedForControlCharacter(CString(withNul)));
    // A control character is the cause only where the rest of the path is sound.
    const std::pair<const wchar_t*, bool> causes[] = {
        {L"ok/\x01name", true}, {L"new\nline", true}, {L"del\x7f", true},
        {L"../new\nline", false}, {L"new\n/..", false}, {L"docs/readme.txt", false}, {L"\n", true},
    };
    // With "../new\nline" the parent component would refuse the path even without the line break,
    // so the control character is not reported as the cause.
    for (const auto& [entry, control] : causes)
        EXPECT_EQ(IsRefusedForControlCharacter(entry), control) << CString(entry).ToUtf8();
}

TEST(SafePathTest, NeverWritesThroughASymbolicLink)
{
    CScratchFolder dir;
    CString target = dir / L"target";
    ASSERT_TRUE(CreateDirectoryW(target));
    ASSERT_TRUE(CreateDirectoryW(dir / L"outside"));
    // A link planted inside the target (as an earlier entry could make it).
    ASSERT_EQ(::symlink((dir / L"outside").ToUtf8().c_str(), (target + L"/link").ToUtf8().c_str()), 0);
    // The link's target does not exist yet, so an open that followed the link with creation
    // allowed would make victim.txt outside.
    ASSERT_EQ(::symlink((dir / L"outside/victim.txt").ToUtf8().c_str(), (target + L"/file").ToUtf8().c_str()), 0);

    EXPECT_FALSE(SafeCreateFolders(target, L"link/sub"));
    EXPECT_FALSE(PathExists(dir / L"outside/sub"));

    CFileHandle f;
    // Here the link stands in the folder part of the path, in the next call in the last component;
    // both have to be refused.
    EXPECT_FALSE(SafeOpenForWrite(target, L"link/x.txt", CFileHandle::modeTruncate, f));
    EXPECT_FALSE(SafeOpenForWrite(target, L"file", CFileHandle::modeTruncate, f));
    EXPECT_FALSE(PathExists(dir / L"outside/x.txt"));
    EXPECT_FALSE(PathExists(dir / L"outside/victim.txt"));

    // A FIFO in the tree is refused without hanging.
    ASSERT_EQ(::mkfifo((target + L"/pipe").ToUtf8().c_str(), 0600), 0);
    EXPECT_FALSE(SafeOpenForWrite(target, L"pipe", CFileHandle::modeTruncate, f));
}

TEST(SafePathTest, CreatesFoldersOutermostFirstAndOpensFiles)
{
    CScratchFolder dir;
    std::vector<CString> made;
    ASSERT_TRUE(SafeCreateFolders(dir.Path(), L"a/b/c", [&](const CString& p) { made.push_back(p); }));
    const std::vector<CString> expected = {dir / L"a", dir / L"a/b", dir / L"a/b/c"};
    EXPECT_EQ(made, expected);
    made.clear();
    // The folders a and a/b exist by now, so the callback hears only of a/b/d. A caller can rely
    // on it to learn what was really new.
    ASSERT_TRUE(SafeCreateFolders(dir.Path(), L"a/b/d", [&](const CString& p) { made.push_back(p); }));
    EXPECT_EQ(made, std::vector<CString>{dir / L"a/b/d"});

    CFileHandle f;
    ASSERT_TRUE(SafeOpenForWrite(dir.Path(), L"a/b/c/file.txt", CFileHandle::modeTruncate, f));
    ASSERT_TRUE(f.Write("data", 4));
    f.Close();
    EXPECT_EQ(CScratchFolder::ReadFile(dir / L"a/b/c/file.txt"), "data");
    // The file was made above, so the exclusive mode must refuse it where truncating would have
    // succeeded.
    EXPECT_FALSE(SafeOpenForWrite(dir.Path(), L"a/b/c/file.txt", CFileHandle::modeExclusive, f));
    // Opening does not create missing parents; SafeCreateFolders has to run first.
    EXPECT_FALSE(SafeOpenForWrite(dir.Path(), L"missing/file.txt", CFileHandle::modeTruncate, f));
    // A file where a folder is needed.
    EXPECT_FALSE(SafeCreateFolders(dir.Path(), L"a/b/c/file.txt/sub"));
}

TEST(SafePathTest, WriteFolderStaysInsideAndReplacesByRenaming)
{
    CScratchFolder dir;
    CString target = dir / L"target";
    ASSERT_TRUE(CreateDirectoryW(target));
    ASSERT_TRUE(CreateDirectoryW(dir / L"outside"));
    ASSERT_EQ(::symlink((dir / L"outside").ToUtf8().c_str(), (target + L"/link").ToUtf8().c_str()), 0);

    CSafeWriteFolder folder;
    CFileHandle f;
    EXPECT_FALSE(folder.CreateFile(L"x", f)); // nothing entered yet
    // Enter creates missing folders as it walks, so a link followed here would have left a sub
    // folder outside.
    EXPECT_FALSE(folder.Enter(target, L"link/sub"));
    EXPECT_FALSE(PathExists(dir / L"outside/sub"));
    EXPECT_FALSE(folder.Enter(target, L"../outside"));

    std::vector<CString> made;
    ASSERT_TRUE(folder.Enter(target, L"a/b", [&](const CString& p) { made.push_back(p); }));
    EXPECT_EQ(made, (std::vector<CString>{target + L"/a", target + L"/a/b"}));
    ASSERT_TRUE(folder.CreateFile(L"new.txt", f));
    ASSERT_TRUE(f.Write("new", 3));
    f.Close();
    EXPECT_FALSE(folder.CreateFile(L"new.txt", f)); // exclusive
    // CreateFile takes a name within the entered folder, not a path that leads out of it.
    EXPECT_FALSE(folder.CreateFile(L"../escape.txt", f));
    CString old = dir.WriteFile(L"target/a/b/old.txt", "old");
    // Renaming over a file needs write permission on its folder, not on the file, so mode 0444
    // does not stop the replacement below.
    ASSERT_EQ(::chmod(old.ToUtf8().c_str(), 0444), 0);
    EXPECT_TRUE(folder.Rename(L"new.txt", L"old.txt"));
    EXPECT_EQ(CScratchFolder::ReadFile(old), "new");
    EXPECT_FALSE(PathExists(target + L"/a/b/new.txt"));
    EXPECT_TRUE(folder.Delete(L"old.txt"));
    EXPECT_FALSE(PathExists(old));

    // The same folder again is reused; the target itself is entered with "".
    made.clear();
    // The list stays empty because both folders already exist.
    EXPECT_TRUE(folder.Enter(target, L"a/b", [&](const CString& p) { made.push_back(p); }));
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(folder.Enter(target, L""));
    ASSERT_TRUE(folder.CreateFile(L"top.txt", f));
    f.Close();
    EXPECT_TRUE(PathExists(target + L"/top.txt"));
}

TEST(SafePathTest, WriteFolderWalksFromTheSharedFolderAndHandsOutItsFolder)
{
    CScratchFolder dir;
    const CString target = dir / L"target";
    ASSERT_TRUE(CreateDirectoryW(target));
    ASSERT_TRUE(CreateDirectoryW(dir / L"outside"));
    CSafeWriteFolder walker;
    std::vector<CString> made;
    auto note = [&](const CString& p) { made.push_back(p); };
    ASSERT_TRUE(walker.Enter(target, L"a/b/c", note));
    // The shared pointer keeps this folder alive independently of the walker, which goes on to a
    // sibling and is reset further down.
    const std::shared_ptr<CSafeFolder> kept = walker.GetFolder();
    ASSERT_TRUE(kept);
    CFileHandle f;
    CString temp;
    // The name is chosen by the call and handed back in temp; the later rename needs it.
    ASSERT_TRUE(kept->CreateTemporaryFile(".t-", f, temp));
    f.Close();

    // A sibling is made below the shared a/b; a link planted there is refused.
    ASSERT_TRUE(walker.Enter(target, L"a/b/d", note));
    // The list spans both calls to Enter: the first made a, a/b and a/b/c, the second added only
    // a/b/d.
    EXPECT_EQ(made, (std::vector<CString>{target + L"/a", target + L"/a/b", target + L"/a/b/c", target + L"/a/b/d"}));
    ASSERT_EQ(::symlink((dir / L"outside").ToUtf8().c_str(), (target + L"/a/b/link").ToUtf8().c_str()), 0);
    EXPECT_FALSE(walker.Enter(target, L"a/b/link/x"));
    EXPECT_FALSE(walker.CreateFile(L"x", f)); // a refused walk leaves nothing entered
    EXPECT_FALSE(PathExists(dir / L"outside/x"));

    // The folder handed out still renames after the walker has moved on.
    walker.Reset();
    // The rename works through the folder object itself, so it needs nothing from the walker any
    // more.
    EXPECT_TRUE(kept->Rename(temp, L"done.txt"));
    EXPECT_TRUE(PathExists(target + L"/a/b/c/done.txt"));

    // An unnamed file is named only where nothing stands; closed unnamed, it is gone.
    CFileHandle unnamed;
    // Not every file system can create a file without a name. The rest of the test depends on it
    // and is skipped there; the checks above have already run.
    if (!kept->CreateUnnamedFile(unnamed))
        GTEST_SKIP() << "no unnamed files on this file system";
    ASSERT_TRUE(unnamed.Write("new", 3));
    EXPECT_FALSE(kept->NameUnnamedFile(unnamed, L"done.txt"));
    // errno is read straight after the refused call, before another call can overwrite it.
    EXPECT_EQ(errno, EEXIST);
    // A refused name does not use up the file: the same handle, with its data, can still be given
    // another one.
    EXPECT_TRUE(kept->NameUnnamedFile(unnamed, L"fresh.txt"));
    unnamed.Close();
    EXPECT_EQ(CScratchFolder::ReadFile(target + L"/a/b/c/fresh.txt"), "new");
    ASSERT_TRUE(kept->CreateUnnamedFile(unnamed));
    unnamed.Close();
    std::vector<FOLDERITEM> items;
    ListFolder(target + L"/a/b/c", items);
    // The two entries are done.txt and fresh.txt; the second unnamed file left nothing.
    EXPECT_EQ(items.size(), 2u);
}

// A file that comes to stand at a free name while an unnamed one is written:
// a replacing commit renames over it, a plain one leaves it; either way no
// temporary name stays behind.
TEST(PendingFileTest, AFileThatTakesTheNameMeanwhile)
{
    for (const bool bReplace : {true, false}) {
        CScratchFolder dir;
        const auto folder = SafeOpenFolder(dir.Path(), CString());
        ASSERT_TRUE(folder);
        CPendingFile pending;
        ASSERT_TRUE(pending.Create(folder, L"out.bin", ".vesk-test-"));
        // An empty temporary name shows that the file has no name at all yet. The race below
        // depends on this, since out.bin was free when Create ran.
        ASSERT_TRUE(pending.GetTemporaryName().IsEmpty()) << "a free name is written unnamed";
        ASSERT_TRUE(pending.File().WriteAt("ours", 4, 0));
        // Another writer takes the name after Create and before Commit.
        dir.WriteFile(L"out.bin", "theirs");
        // Commit succeeds exactly when replacing is allowed, so the flag is also the expected
        // result: true leaves "ours" in place, false reports failure and leaves "theirs".
        EXPECT_EQ(pending.Commit(bReplace), bReplace);
        EXPECT_EQ(CScratchFolder::ReadFile(dir / L"out.bin"), bReplace ? "ours" : "theirs");
        int entries = 0;
        // The iterator skips only the entries for the folder itself and its parent, so a hidden
        // temporary file would raise the count to 2.
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path().ToUtf8())) {
            (void)entry;
            ++entries;
        }
        EXPECT_EQ(entries, 1) << "replace " << bReplace;
    }
}
