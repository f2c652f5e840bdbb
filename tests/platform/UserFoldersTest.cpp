/*
 * Runs the folder helpers on real folders in a scratch area and checks the returned paths, the
 * permission bits and which files survive. The fixture saves the environment variables the tests
 * change and puts them back afterwards. The tests go from choosing and creating per-user folders,
 * through preparing a private one, to emptying a folder that holds links and a locked subfolder.
 */
#include "platform/UserFolders.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class UserFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const char* value = std::getenv(name);
            // An unset variable is kept as nullopt, apart from one set to an empty string, so that
            // TearDown can unset it again.
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    static mode_t ModeOf(const CString& path)
    {
        // lstat reports on a link itself, not on its target. A failed call gives 0, which fails
        // both the mode comparisons and S_ISDIR.
        struct stat st {};
        return ::lstat(path.ToUtf8().c_str(), &st) == 0 ? st.st_mode : 0;
    }

    CScratchFolder m_scratch;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(UserFolders, FollowTheXdgVariablesAndAreMadeWhenMissing)
{
    // A new account: a home without .cache or .config, and a configuration
    // folder two levels below a folder that does not exist yet.
    const CString home = m_scratch / L"home/someone";
    const CString config = m_scratch / L"cfg/deeper";
    ::setenv("HOME", (home + L"/").ToUtf8().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (config + L"/").ToUtf8().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", "relative/cache", 1); // not absolute: ignored
    // The variables were set with a trailing slash and the expected paths have none, so the
    // helpers must drop it.
    EXPECT_EQ(GetAppDataFolder(), config);
    EXPECT_EQ(GetUserTempPath(), home + L"/.cache");
    // The parents are listed too because folders made on the way get the same private mode.
    // Masking with 07777 leaves out the file type bits.
    for (const CString& made : {config, m_scratch / L"cfg", home + L"/.cache", home, m_scratch / L"home"})
        EXPECT_EQ(ModeOf(made) & 07777, 0700u) << made.ToUtf8();
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(GetAppDataFolder(), home + L"/.config");
    EXPECT_TRUE(S_ISDIR(ModeOf(home + L"/.config")));

    // An existing folder keeps its mode.
    ASSERT_EQ(::chmod(config.ToUtf8().c_str(), 0755), 0);
    ::setenv("XDG_CONFIG_HOME", config.ToUtf8().c_str(), 1);
    EXPECT_EQ(GetAppDataFolder(), config);
    EXPECT_EQ(ModeOf(config) & 07777, 0755u);

    ::unsetenv("HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_CACHE_HOME");
    EXPECT_TRUE(GetAppDataFolder().IsEmpty());
    EXPECT_TRUE(GetUserTempPath().IsEmpty());
}

TEST_F(UserFolders, PrivateFolderIsCreatedTightenedAndRefusedWhenUnsafe)
{
    CString folder = m_scratch / L"Vesk-ZIP.Temp";
    ASSERT_TRUE(PreparePrivateFolder(folder, true));
    EXPECT_EQ(ModeOf(folder) & 07777, 0700u);

    ASSERT_EQ(::chmod(folder.ToUtf8().c_str(), 0755), 0);
    m_scratch.WriteFile(L"Vesk-ZIP.Temp/kept.txt", "x");
    // False keeps the contents: the mode goes from 0755 back to 0700 while kept.txt survives.
    ASSERT_TRUE(PreparePrivateFolder(folder, false));
    EXPECT_EQ(ModeOf(folder) & 07777, 0700u);
    EXPECT_EQ(CScratchFolder::ReadFile(folder + L"/kept.txt"), "x");

    // A link in its place is never followed, a file is not a folder.
    CString elsewhere = m_scratch / L"elsewhere";
    // Emptying is requested below, so following the link would cost this file.
    m_scratch.WriteFile(L"elsewhere/sentinel", "keep");
    CString link = m_scratch / L"linked.Temp";
    ASSERT_EQ(::symlink(elsewhere.ToUtf8().c_str(), link.ToUtf8().c_str()), 0);
    EXPECT_FALSE(PreparePrivateFolder(link, true));
    EXPECT_EQ(CScratchFolder::ReadFile(elsewhere + L"/sentinel"), "keep");
    EXPECT_FALSE(PreparePrivateFolder(m_scratch.WriteFile(L"file.Temp", "f"), true));
    // Here a missing parent is a failure, unlike GetAppDataFolder above, which made cfg and then
    // deeper.
    EXPECT_FALSE(PreparePrivateFolder(m_scratch / L"no/parent", true));
}

TEST_F(UserFolders, EmptyingNeverLeavesTheFolder)
{
    CString folder = m_scratch / L"Temp";
    ASSERT_TRUE(PreparePrivateFolder(folder, false));
    CString sentinel = m_scratch.WriteFile(L"outside/sentinel.txt", "keep");
    m_scratch.WriteFile(L"outside/sub/inner.txt", "keep too");
    m_scratch.WriteFile(L"Temp/a.txt", "a");
    m_scratch.WriteFile(L"Temp/deep/er/b.txt", "b");
    m_scratch.WriteFile(L"Temp/.hidden", "h");
    m_scratch.WriteFile(L"Temp/locked/c.txt", "c");
    // Without write permission on the folder an ordinary user cannot remove c.txt, so emptying has
    // to change the mode first.
    ASSERT_EQ(::chmod((folder + L"/locked").ToUtf8().c_str(), 0500), 0);
    ASSERT_EQ(::symlink(sentinel.ToUtf8().c_str(), (folder + L"/file-link").ToUtf8().c_str()), 0);
    ASSERT_EQ(::symlink((m_scratch / L"outside").ToUtf8().c_str(), (folder + L"/folder-link").ToUtf8().c_str()), 0);
    ASSERT_EQ(::symlink("/nonexistent", (folder + L"/dangling").ToUtf8().c_str()), 0);

    ASSERT_TRUE(PreparePrivateFolder(folder, true));
    std::string listing;
    // -A includes .hidden, and RunCommand captures the error stream too, so an ls failure would
    // also make the listing non-empty.
    RunCommand({"ls", "-A", folder.ToUtf8()}, &listing);
    EXPECT_EQ(listing, "");
    EXPECT_EQ(CScratchFolder::ReadFile(sentinel), "keep");
    EXPECT_EQ(CScratchFolder::ReadFile(m_scratch / L"outside/sub/inner.txt"), "keep too");
    EXPECT_FALSE(DeleteFolderContents(m_scratch / L"missing"));
}

} // namespace
