#include "veskzipcore/veskzipcore.h"

#include <gtest/gtest.h>

TEST(RecordsTest, DefaultsCopiesAndNameParts)
{
    ZIPFILEFULLINFO empty;
    EXPECT_TRUE(empty.strPath.IsEmpty());
    EXPECT_EQ(empty.qwSize, 0u);
    EXPECT_EQ(empty.bIsFolder, 0);

    ZIPFILEFULLINFO full;
    SetRecordNameParts(full, L"photos.old/readme", false);
    full.qwSize = 12;
    ZIPFILEFULLINFO copy = full;
    EXPECT_EQ(copy.strExtension, L"old/readme");
    EXPECT_EQ(copy.strFileName, L"readme");
    EXPECT_EQ(copy.strTitle, L"readme");
    EXPECT_EQ(copy.bInFolder, 1);
    EXPECT_EQ(copy.qwSize, 12u);

    ZIPFILESHORTINFO folder;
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
}
