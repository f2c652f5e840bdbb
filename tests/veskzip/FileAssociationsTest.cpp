// The program's associations with archive extensions, checked with the
// desktop's own gio tool. GIO reads the user's folders once per process, so
// this program points HOME and the XDG folders at one scratch folder before
// anything else runs, and each test starts from an empty mimeapps.list.
#include "support/GLibWarnings.h"
#include "support/TestSupport.h"

#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "veskzip/options/FileAssociations.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <unistd.h>

extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libglib-2.0\nleak:libgobject-2.0\nleak:libgio-2.0\n";
}

namespace {

CScratchFolder* g_pScratch = nullptr;

std::string Utf8(const CString& text)
{
    return text.ToUtf8();
}

// The default application gio names for a MIME type, or "" when none.
std::string GioDefault(const std::string& mimeType)
{
    std::string output;
    EXPECT_EQ(RunCommand({"gio", "mime", mimeType}, &output), 0) << output;
    const std::string line = SplitLines(output).empty() ? std::string() : SplitLines(output).front();
    if (line.rfind("Default application for", 0) != 0)
        return std::string();
    return line.substr(line.rfind(": ") + 2);
}

// The same question inside this process: GIO learns of changed files from
// its own file monitor, a moment after they were written.
bool EventuallyAssociated(const CString& extension, bool bExpected)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    CString current;
    while (GetExtensionAssociation(extension, current) != bExpected) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class FileAssociations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::unlink(Utf8(GetAppDataFolder() + L"/mimeapps.list").c_str());
        g_pScratch->WriteFile(L"data/applications/other.desktop",
                              "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %f\n");
    }
};

} // namespace

TEST_F(FileAssociations, ZipComesAndGoesKeepingTheFormerDefault)
{
    ASSERT_EQ(RunCommand({"gio", "mime", "application/zip", "other.desktop"}), 0);
    ASSERT_EQ(GioDefault("application/zip"), "other.desktop");
    EXPECT_FALSE(IsZipAssociated());

    CString error;
    ASSERT_TRUE(AssociateZipFiles(true, error)) << Utf8(error);
    EXPECT_EQ(GioDefault("application/zip"), "veskzip.desktop");
    EXPECT_TRUE(EventuallyAssociated(L".zip", true));
    EXPECT_TRUE(IsZipAssociated());
    // The entry starts this very program, quoted, with the file.
    char program[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", program, sizeof program - 1), 0);
    const std::string entry = CScratchFolder::ReadFile(GetLocalAppDataFolder() + L"/applications/veskzip.desktop");
    EXPECT_NE(entry.find("Exec=\"" + std::string(program) + "\" %f\n"), std::string::npos) << entry;

    // Associating again changes nothing; removing brings the former default back.
    ASSERT_TRUE(AssociateZipFiles(true, error));
    ASSERT_TRUE(AssociateZipFiles(false, error)) << Utf8(error);
    EXPECT_EQ(GioDefault("application/zip"), "other.desktop");
    EXPECT_EQ(CScratchFolder::ReadFile(GetAppDataFolder() + L"/mimeapps.list").find("veskzip"), std::string::npos);
    EXPECT_TRUE(EventuallyAssociated(L".zip", false));
}

TEST_F(FileAssociations, AnotherProgramsDefaultIsShownAndKept)
{
    ASSERT_EQ(RunCommand({"gio", "mime", "application/vnd.rar", "other.desktop"}), 0);
    ASSERT_EQ(Utf8(GetExtensionMimeType(L".RAR")), "application/vnd.rar");
    CString current;
    EXPECT_FALSE(GetExtensionAssociation(L".RAR", current));
    EXPECT_EQ(current, CString(L"Other"));

    CString error;
    ASSERT_TRUE(RegisterExtension(L".RAR", false, error)) << Utf8(error);
    EXPECT_EQ(GioDefault("application/vnd.rar"), "other.desktop");

    // Associated and removed again, the owner is back in its place.
    ASSERT_TRUE(RegisterExtension(L".RAR", true, error)) << Utf8(error);
    EXPECT_EQ(GioDefault("application/vnd.rar"), "veskzip.desktop");
    ASSERT_TRUE(RegisterExtension(L".RAR", false, error));
    EXPECT_EQ(GioDefault("application/vnd.rar"), "other.desktop");
}

TEST_F(FileAssociations, ExtensionsTheMimeDatabaseLacksGetOurTypes)
{
    CString error;
    ASSERT_TRUE(RegisterExtension(L".GZIP", true, error)) << Utf8(error);
    const std::string type = Utf8(GetExtensionMimeType(L".gzip"));
    EXPECT_EQ(GioDefault(type), "veskzip.desktop");
    // GLib calls every empty file text/plain, so the file holds a line.
    const CString file = g_pScratch->WriteFile(L"x.gzip", "not really gzip\n");
    for (const CString& name : {file, g_pScratch->WriteFile(L"y.GZIP", "line\n")}) {
        std::string output;
        ASSERT_EQ(RunCommand({"gio", "info", "-a", "standard::content-type", Utf8(name)}, &output), 0);
        EXPECT_NE(output.find("standard::content-type: " + type + "\n"), std::string::npos) << output;
    }
    for (const wchar_t* extension : {L".xap", L".001", L".bzip2"}) {
        std::string output;
        const CString sample = g_pScratch->WriteFile(CString(L"sample") + extension, "line\n");
        ASSERT_EQ(RunCommand({"gio", "info", "-a", "standard::content-type", Utf8(sample)}, &output), 0);
        EXPECT_NE(output.find(Utf8(GetExtensionMimeType(extension))), std::string::npos) << output;
    }

    // .bz and .bz2 are one MIME type: they are associated together.
    ASSERT_EQ(GetExtensionMimeType(L".BZ"), GetExtensionMimeType(L".BZ2"));
    ASSERT_TRUE(RegisterExtension(L".BZ", true, error));
    EXPECT_TRUE(EventuallyAssociated(L".BZ2", true));
}

TEST_F(FileAssociations, ApplyingThePageReportsAChangeOfTheCheckedRows)
{
    CStringArray extensions, atStart;
    for (const wchar_t* extension : {L".CAB", L".RAR", L".ISO"})
        extensions.Add(extension);
    atStart.Add(L"CAB");
    CString errors;
    EXPECT_TRUE(ApplyAssociations(extensions, {true, true, false}, atStart, errors));
    EXPECT_EQ(errors, CString());
    EXPECT_EQ(GioDefault(Utf8(GetExtensionMimeType(L".CAB"))), "veskzip.desktop");
    EXPECT_EQ(GioDefault(Utf8(GetExtensionMimeType(L".RAR"))), "veskzip.desktop");
    atStart.Add(L"RAR");
    EXPECT_FALSE(ApplyAssociations(extensions, {true, true, false}, atStart, errors));

    extensions.Add(L".NOSUCHTYPE");
    EXPECT_TRUE(ApplyAssociations(extensions, {false, false, false, true}, atStart, errors));
    EXPECT_NE(errors.Find(L".NOSUCHTYPE"), -1) << Utf8(errors);
    EXPECT_NE(GioDefault(Utf8(GetExtensionMimeType(L".RAR"))), "veskzip.desktop");

    // .bz checked and .bz2 (one MIME type) left unchecked: the type is ours.
    CStringArray bzip;
    bzip.Add(L".BZ");
    bzip.Add(L".BZ2");
    EXPECT_TRUE(ApplyAssociations(bzip, {true, false}, CStringArray(), errors));
    EXPECT_EQ(GioDefault(Utf8(GetExtensionMimeType(L".BZ2"))), "veskzip.desktop");
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    std::optional<CScratchFolder> scratch;
    scratch.emplace();
    g_pScratch = &*scratch;
    for (const auto& [name, folder] : {std::pair{"HOME", L"home"}, std::pair{"XDG_CONFIG_HOME", L"config"},
                                       std::pair{"XDG_DATA_HOME", L"data"}, std::pair{"XDG_CACHE_HOME", L"cache"}}) {
        ::setenv(name, Utf8(*scratch / folder).c_str(), 1);
        RunCommand({"mkdir", "-p", Utf8(*scratch / folder)});
    }
    ::unsetenv("XDG_CURRENT_DESKTOP");
    FailOnGLibWarnings();
    int result = RUN_ALL_TESTS();
    g_pScratch = nullptr;
    return result;
}
