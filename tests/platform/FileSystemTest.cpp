/*
 * Checks the file functions with Windows-style names against what Linux itself reports. Attributes
 * are compared with modes set by chmod and read by stat, path helpers with fixed strings, the
 * folder walk with a small planted tree, and the file handle by reading back what it wrote. The
 * tests that touch the disk work in their own scratch folder.
 */
#include "platform/FileSystem.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

TEST(FileSystemTest, AttributesFollowTheLinuxReading)
{
    CScratchFolder dir;
    CString plain = dir.WriteFile(L"plain.txt", "x");
    // The leading dot alone makes this file hidden; its mode is not touched.
    CString hidden = dir.WriteFile(L".hidden", "x");
    CString readOnly = dir.WriteFile(L"ro.txt", "x");
    ASSERT_EQ(::chmod(readOnly.ToUtf8().c_str(), 0444), 0);

    EXPECT_EQ(GetFileAttributesW(plain), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesW(hidden), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetFileAttributesW(readOnly), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesW(dir.Path()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesW(dir / L"missing"), static_cast<DWORD>(INVALID_FILE_ATTRIBUTES));

    EXPECT_TRUE(SetFileAttributesW(readOnly, FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesW(readOnly) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_TRUE(SetFileAttributesW(plain, FILE_ATTRIBUTE_READONLY));
    struct stat st{};
    ASSERT_EQ(::stat(plain.ToUtf8().c_str(), &st), 0);
    // The mask 0222 covers the write bits of owner, group and others, so clearing only the owner's
    // bit would not pass.
    EXPECT_EQ(st.st_mode & 0222, 0u);

    // The file is read-only by now; setting an explicit time needs ownership of the file, not
    // write permission.
    EXPECT_TRUE(SetFileModTime(dir / L"plain.txt", 1000000000));
    EXPECT_EQ(GetFileStatus(plain).nModified, 1000000000);
}

TEST(FileSystemTest, PathPartsKeepTheRoot)
{
    EXPECT_EQ(GetParentPath(L"/a"), L"/");
    // A trailing separator does not count as a part of its own. The root is its own parent and a
    // bare name has an empty one, so a loop that climbs upwards must stop at both.
    EXPECT_EQ(GetParentPath(L"/a/b/"), L"/a");
    EXPECT_EQ(GetParentPath(L"name"), L"");
    EXPECT_EQ(GetParentPath(L"/"), L"/");
    EXPECT_EQ(JoinPath(L"/", L"x"), L"/x");
    EXPECT_EQ(JoinPath(L"/a/", L"/x"), L"/a/x");
    EXPECT_EQ(GetFileNamePart(L"/a/b.txt"), L"b.txt");
}

TEST(FileSystemTest, WalkIsSortedAndNeverEntersLinkedFolders)
{
    CScratchFolder dir;
    dir.WriteFile(L"tree/b/2.txt", "2");
    dir.WriteFile(L"tree/a/1.txt", "1");
    dir.WriteFile(L"tree/c.txt", "c");
    dir.WriteFile(L"outside/secret.txt", "s");
    // If the walk entered this link, link/secret.txt would appear in the list below.
    ASSERT_EQ(::symlink((dir / L"outside").ToUtf8().c_str(), (dir / L"tree/link").ToUtf8().c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / L"tree/fifo").ToUtf8().c_str(), 0600), 0);

    std::vector<CString> seen;
    std::vector<CString> links;
    std::vector<CString> others;
    CString root = dir / L"tree";
    EXPECT_TRUE(WalkFolder(root, [&](const CString& path, const FOLDERITEM& item) {
        // The extra 1 skips the separator after the root, which leaves names such as a/1.txt.
        CString rel = path.Mid(root.GetLength() + 1);
        seen.push_back(rel);
        if (item.bIsLink)
            links.push_back(rel);
        if (item.bIsOther)
            others.push_back(rel);
        return true;
    }));
    // A folder comes right before its contents, and names are sorted although b was written before
    // a. The link and the FIFO are still reported as items.
    const std::vector<CString> expected = {L"a", L"a/1.txt", L"b", L"b/2.txt", L"c.txt", L"fifo", L"link"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(links, std::vector<CString>{L"link"});
    EXPECT_EQ(others, std::vector<CString>{L"fifo"});

    // Deleting the link leaves its target alone.
    EXPECT_TRUE(DeleteFileW(root + L"/link"));
    EXPECT_TRUE(PathExists(dir / L"outside/secret.txt"));
}

TEST(FileSystemTest, FileHandleReadsAndWritesAtOffsets)
{
    CScratchFolder dir;
    CFileHandle f;
    ASSERT_TRUE(f.Open(dir / L"data.bin", CFileHandle::modeReadWrite | CFileHandle::modeCreate));
    ASSERT_TRUE(f.Write("hello world", 11));
    // Offset 6 is the w of "world"; the arguments are data, length and offset.
    ASSERT_TRUE(f.WriteAt("W", 1, 6));
    char buf[16] = {};
    // Asking for 16 bytes of an 11-byte file is a short read, not an error.
    EXPECT_EQ(f.ReadAt(buf, sizeof buf, 0), 11);
    EXPECT_EQ(std::string(buf, 11), "hello World");
    EXPECT_TRUE(f.SetLength(5));
    EXPECT_EQ(f.GetLength(), 5);
    EXPECT_TRUE(f.Close());
    EXPECT_FALSE(f.Close());

    CFileHandle again;
    // The exclusive mode refuses the file because it already exists.
    EXPECT_FALSE(again.Open(dir / L"data.bin", CFileHandle::modeExclusive | CFileHandle::modeWrite));
}
