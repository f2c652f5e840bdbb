/*
 * Checks how SetRecordNameParts splits an archive path into the name fields of ZIP and TAR
 * records, and that a new record starts out empty. The last part feeds several paths through one
 * record, as a walk does, to show that each call overwrites what the previous one left.
 */
#include "veskzipcore/veskzipcore.h"

#include <gtest/gtest.h>

TEST(RecordsTest, DefaultsCopiesAndNameParts)
{
    ZIPFILEFULLINFO empty;
    EXPECT_TRUE(empty.strPath.IsEmpty());
    EXPECT_EQ(empty.qwSize, 0u);
    EXPECT_EQ(empty.bIsFolder, 0);

    ZIPFILEFULLINFO full;
    // The extension starts after the last dot of the whole path, even one in a folder name, while
    // the title is cut from the file name alone.
    SetRecordNameParts(full, L"photos.old/readme", false);
    full.qwSize = 12;
    ZIPFILEFULLINFO copy = full;
    EXPECT_EQ(copy.strExtension, L"old/readme");
    EXPECT_EQ(copy.strFileName, L"readme");
    EXPECT_EQ(copy.strTitle, L"readme");
    EXPECT_EQ(copy.bInFolder, 1);
    EXPECT_EQ(copy.qwSize, 12u);

    ZIPFILESHORTINFO folder;
    // A folder keeps its trailing slash, and bInFolder stays 0 although sub lies inside docs.
    SetRecordNameParts(folder, L"docs/sub/", true);
    EXPECT_EQ(folder.strPath, L"docs/sub/");
    EXPECT_EQ(folder.bIsFolder, 1);
    EXPECT_EQ(folder.bInFolder, 0);
    EXPECT_TRUE(folder.strExtension.IsEmpty() && folder.strTitle.IsEmpty() && folder.strFileName.IsEmpty());

    TARFILESHORTINFO top;
    SetRecordNameParts(top, L"archive.tar.gz", false);
    EXPECT_EQ(top.strExtension, L"gz");
    EXPECT_EQ(top.strTitle, L"archive.tar");
    EXPECT_EQ(top.bInFolder, 0);
    EXPECT_EQ(top.chTypeFlag, ' ');

    // A walk reads every entry into one record: nothing of the entry before
    // may stay in its parts.
    ZIPFILESHORTINFO reused;
    const struct
    {
        const wchar_t* path;
        bool isFolder;
        const wchar_t *extension, *fileName, *title;
        BYTE inFolder;
    } walk[] = {
        {L"docs/a.longer.txt", false, L"txt", L"a.longer.txt", L"a.longer", 1},
        {L"README", false, L"", L"README", L"README", 0},
        {L"docs/sub/", true, L"", L"", L"", 0},
        {L"x.tar.gz", false, L"gz", L"x.tar.gz", L"x.tar", 0},
    };
    for (const auto& entry : walk) {
        // The first path fills every part, so README only passes if the call clears the extension
        // and bInFolder.
        SetRecordNameParts(reused, entry.path, entry.isFolder);
        EXPECT_EQ(reused.strPath, entry.path);
        EXPECT_EQ(reused.strExtension, entry.extension) << reused.strPath.ToUtf8();
        EXPECT_EQ(reused.strFileName, entry.fileName) << reused.strPath.ToUtf8();
        EXPECT_EQ(reused.strTitle, entry.title) << reused.strPath.ToUtf8();
        EXPECT_EQ(reused.bInFolder, entry.inFolder) << reused.strPath.ToUtf8();
    }
}
