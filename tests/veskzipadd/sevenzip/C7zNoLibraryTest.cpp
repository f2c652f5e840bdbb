#include "support/TestSupport.h"
#include "veskzipadd/veskzipadd.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The library is looked for once per process, on the first open: each
// program built from this file names its own unusable library (the build
// defines VESK_7Z_UNDER_TEST and the words its refusal must hold) before any
// open.
TEST(SevenZipWithoutLibrary, EveryOpenFailsCleanly)
{
    const char* variable = VESK_7Z_UNDER_TEST;
    ASSERT_EQ(::setenv("VESKZIP_7Z_LIBRARY", variable, 1), 0);
    CScratchFolder folder;
    ASSERT_EQ(RunCommandIn(folder.Path(), {"7z", "a", "-bd", "t.7z", "-x!*", "."}), 0);
    for (int round = 0; round < 2; ++round) {
        C7zUnpacker reader;
        EXPECT_FALSE(reader.OpenArchive(folder / L"t.7z"));
        const CString error = reader.GetDetailedErrorMessage();
        EXPECT_NE(error.Find(L"7-Zip library"), -1) << error.ToUtf8();
        EXPECT_NE(error.Find(CString::FromUtf8(VESK_7Z_REFUSAL)), -1) << error.ToUtf8();
        EXPECT_NE(error.Find(CString::FromUtf8(variable)), -1) << error.ToUtf8();
        EXPECT_FALSE(reader.OpenMultiVolumeArchive(folder / L"t.7z"));
        EXPECT_FALSE(reader.FindFile());
        EXPECT_FALSE(reader.CloseArchive());
        EXPECT_TRUE(reader.GetArchiveOutputInfo().IsEmpty());
    }
}
