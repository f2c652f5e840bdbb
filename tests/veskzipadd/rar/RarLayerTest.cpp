// The RAR layer below the reader: what it does when libarchive ends a file
// early without an error, as it does when the volume list lacks the last one.
#include "RarFixtures.h"

#include "platform/FileSystem.h"
#include "support/TestSupport.h"
#include "veskzipadd/rar/RarHandle.h"

#include <gtest/gtest.h>

using namespace Rar;

TEST(RarLayerTest, ShortDataFromLibarchiveFailsTheFileAndLeavesNothing)
{
    CScratchFolder folder;
    const std::vector<RARITEM> items = {{"first.txt", "first"}, {"big.dat", RandomBytes(9000, 3)}};
    const std::vector<CString> volumes = MakeRar(5, folder / L"short.rar", items, 5000);
    ASSERT_EQ(volumes.size(), 2u);
    RAROPENARCHIVEDATAEX data;
    data.strArcName = volumes[0];
    HANDLE handle = RAROpenArchiveEx(data);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(handle->volumes.size(), 2u);
    // The headers know both volumes; libarchive gets only the first.
    handle->volumes.pop_back();
    const CString target = folder / L"out";
    ASSERT_TRUE(CreateDirectoryW(target));
    RARHEADERDATAEX header;
    ASSERT_EQ(RARReadHeaderEx(handle, header), ERAR_SUCCESS);
    EXPECT_EQ(RARProcessFileW(handle, RAR_EXTRACT, target, L"first.txt"), ERAR_SUCCESS);
    ASSERT_EQ(RARReadHeaderEx(handle, header), ERAR_SUCCESS);
    EXPECT_EQ(header.strFileName, L"big.dat");
    EXPECT_EQ(header.dwFlags & RHDF_SPLITAFTER, 0u);
    EXPECT_EQ(RARProcessFileW(handle, RAR_EXTRACT, target, L"big.dat"), ERAR_BAD_DATA);
    EXPECT_NE(RARGetErrorText(handle).Find(L"ends early"), -1);
    EXPECT_EQ(RARReadHeaderEx(handle, header), ERAR_END_ARCHIVE);
    EXPECT_EQ(RARCloseArchive(handle), ERAR_SUCCESS);
    EXPECT_EQ(TreePaths(target), std::vector<std::string>{"first.txt"});
}
