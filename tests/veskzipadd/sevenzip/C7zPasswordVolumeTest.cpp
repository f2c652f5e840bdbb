/*
 * Checks how C7zUnpacker opens 7z archives: passwords, bad files, self-extracting files and split
 * volumes. The tests build their archives by running the 7z command line in a scratch folder, then
 * open them through the reader. Successful opens are mostly judged by comparing the reader's
 * listing with the one 7z gives for the same file. Password questions and message boxes go to a
 * scripted host, which takes its answers from queues filled beforehand and records what was asked.
 * Those queues must therefore be set before the open that uses them.
 */
#include "SevenZipListing.h"

#include "support/TestSupport.h"
#include "veskzipadd/veskzipadd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

using Asked = CScriptedEngineHost::Asked;

// gtest builds a new fixture object for each TEST_F, so source files, archives and recorded
// questions don't carry over from one test to the next.
class SevenZipOpenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sizes matter to the volume tests: docs holds 12 + 2500 = 2512 bytes, and big.bin
        // brings the total to 12312.
        m_folder.WriteFile(L"src/docs/a.txt", "secret text\n");
        m_folder.WriteFile(L"src/docs/b.bin", RandomBytes(2500, 11));
        m_folder.WriteFile(L"src/big.bin", RandomBytes(9800, 5));
    }

    // Runs 7z inside src, so inputs are named relative to it, while the archive is written one
    // level up and can't pack itself. With a -v switch 7z writes name.001, name.002 and so on, so
    // callers then build the volume path themselves instead of using the returned one.
    CString Make(const std::string& name, std::vector<std::string> switches, std::vector<std::string> inputs)
    {
        std::vector<std::string> argv = {"7z", "a", "-bd", "-y"};
        argv.insert(argv.end(), switches.begin(), switches.end());
        argv.push_back((m_folder / CString::FromUtf8(name)).ToUtf8());
        argv.insert(argv.end(), inputs.begin(), inputs.end());
        std::string output;
        // EXPECT rather than ASSERT, because gtest's fatal assertions can't be used in a function
        // that returns a value.
        EXPECT_EQ(RunCommandIn(m_folder / L"src", argv, &output), 0) << output;
        return m_folder / CString::FromUtf8(name);
    }

    // Counts password questions since the record was last cleared. Message boxes land in the same
    // list, so its size alone would count too many.
    int PasswordQuestions() const
    {
        int n = 0;
        for (const Asked& a : m_host.host.asked)
            n += a.kind == Asked::ArchivePassword;
        return n;
    }

    CScratchFolder m_folder;
    CScopedHost m_host;
};

} // namespace

// Each question names the archive; a typed password the library rejects is
// said to be wrong and asked again, until it opens or the user cancels.
TEST_F(SevenZipOpenTest, EncryptedHeadersAskUntilTheRightPasswordOrCancel)
{
    const CString archive = Make("hidden.7z", {"-pRight pass", "-mhe=on"}, {"docs"});

    // An answer list may be shorter than the number of questions: the first case scripts one
    // answer but expects two questions, and the unanswered second one has to count as a cancel.
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, CString>> answers;
        bool opens;
        int questions;
        const wchar_t* error;
    } cases[] = {
        {"wrong, then cancelled", {{PASSWORD_OK, L"wrong"}}, false, 2,
         L"(The archive is encrypted and no password was entered.)"},
        {"cancelled", {{PASSWORD_CANCEL, L""}}, false, 1, L"(The archive is encrypted and no password was entered.)"},
        {"wrong, then right", {{PASSWORD_OK, L"wrong"}, {PASSWORD_OK, L"Right pass"}}, true, 2, L""},
        {"right password", {{PASSWORD_OK, L"Right pass"}}, true, 1, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The host outlives the rounds, so the old record is dropped here and the assignment below
        // replaces leftover answers. Otherwise one case would leak into the next.
        m_host.host.asked.clear();
        m_host.host.archivePasswordAnswers.assign(c.answers.begin(), c.answers.end());
        m_host.host.boxAnswers = {IDOK, IDOK};
        C7zUnpacker reader;
        EXPECT_EQ(reader.OpenArchive(archive), c.opens);
        EXPECT_EQ(PasswordQuestions(), c.questions);
        std::vector<CString> boxes;
        for (const Asked& asked : m_host.host.asked) {
            if (asked.kind == Asked::ArchivePassword) {
                EXPECT_EQ(asked.strText, archive);
            } else if (asked.kind == Asked::Box) {
                boxes.push_back(asked.strText);
            }
        }
        // One box follows each rejected password, and the last question ends in success or cancel
        // without one. Two questions give one box, one question gives none.
        EXPECT_EQ(boxes, std::vector<CString>(static_cast<std::size_t>(c.questions - 1),
                                              L"Wrong password, or the archive is damaged."));
        EXPECT_EQ(reader.GetDetailedErrorMessage(), c.error);
        EXPECT_EQ(reader.m_bPasswordEntered, c.opens ? 1 : 0);
        if (c.opens) {
            EXPECT_EQ(reader.m_strPassword, L"Right pass");
            std::vector<LISTEDENTRY> expected;
            ASSERT_TRUE(ListWith7z(archive, expected, "Right pass"));
            EXPECT_EQ(ListWithReader(reader), expected);
        } else {
            // A failed open must leave nothing to list.
            EXPECT_FALSE(reader.FindFile());
        }
    }
    // A password handed in is never asked again: wrong is the answer.
    m_host.host.asked.clear();
    C7zUnpacker given;
    given.m_bUsePassword = 1;
    given.m_strPassword = L"wrong";
    EXPECT_FALSE(given.OpenArchive(archive));
    EXPECT_TRUE(m_host.host.asked.empty());
    EXPECT_EQ(given.GetDetailedErrorMessage(), L"(Wrong password, or the archive is damaged.)");
}

TEST_F(SevenZipOpenTest, AGivenPasswordIsUsedWithoutAskingAndKept)
{
    const CString hidden = Make("hidden.7z", {"-pgiven", "-mhe=on"}, {"docs"});
    const CString plain = Make("plain.7z", {}, {"docs"});

    C7zUnpacker reader;
    reader.m_bUsePassword = 1;
    reader.m_strPassword = L"given";
    ASSERT_TRUE(reader.OpenArchive(hidden)) << reader.GetDetailedErrorMessage().ToUtf8();
    EXPECT_EQ(PasswordQuestions(), 0);
    EXPECT_EQ(reader.m_bPasswordEntered, 1);
    EXPECT_EQ(reader.m_strPassword, L"given");
    EXPECT_TRUE(reader.FindFile());

    // Kept also where the archive did not need it.
    C7zUnpacker other;
    other.m_bUsePassword = 1;
    other.m_strPassword = L"given";
    ASSERT_TRUE(other.OpenArchive(plain));
    EXPECT_EQ(other.m_bPasswordEntered, 1);
    EXPECT_EQ(other.m_strPassword, L"given");

    // A wrong given password fails without a question.
    C7zUnpacker wrong;
    wrong.m_bUsePassword = 1;
    wrong.m_strPassword = L"nope";
    EXPECT_FALSE(wrong.OpenArchive(hidden));
    // The record was never cleared in this test, so zero here covers all three opens so far.
    EXPECT_EQ(PasswordQuestions(), 0);
    EXPECT_EQ(wrong.m_bPasswordEntered, 0);

    // A later open of an archive without a password does not report the
    // earlier one as entered.
    C7zUnpacker reused;
    // No password is preset on this reader, so the first open has to ask and takes this answer.
    // The second open must then reset the flag, unlike the preset password above, which stays
    // marked as entered.
    m_host.host.archivePasswordAnswers.push_back({PASSWORD_OK, L"given"});
    ASSERT_TRUE(reused.OpenArchive(hidden));
    EXPECT_EQ(reused.m_bPasswordEntered, 1);
    ASSERT_TRUE(reused.OpenArchive(plain));
    EXPECT_EQ(reused.m_bPasswordEntered, 0);
}

TEST_F(SevenZipOpenTest, BadFilesFailCleanlyWithAText)
{
    const CString text = m_folder.WriteFile(L"notes.7z", "this is not an archive");
    const CString truncated = Make("t.7z", {}, {"docs"});
    // A 7z signature header takes 32 bytes, so 40 keeps it whole with 8 bytes of data after it.
    std::filesystem::resize_file(truncated.ToUtf8(), 40);
    struct Case
    {
        CString path;
        CString error;
    } cases[] = {
        {m_folder / L"missing.7z", L"(Error opening file: No such file or directory.)"},
        {m_folder.Path(), L"(" + m_folder.Path() + L" is a folder, not a regular file.)"},
        {text, L"(The file is not a 7z archive or it is damaged.)"},
        // Cut behind its signature header: the list of entries is missing.
        {truncated,
         L"(The archive is damaged: the archive ends early; its list of entries, kept at its end, cannot be read.)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.ToUtf8());
        C7zUnpacker reader;
        EXPECT_FALSE(reader.OpenArchive(c.path));
        EXPECT_EQ(reader.GetDetailedErrorMessage(), c.error);
        EXPECT_FALSE(reader.FindFile());
        EXPECT_TRUE(reader.GetArchiveOutputInfo().IsEmpty());
        // The volume entry point must refuse the same paths, on a reader that has already failed
        // once.
        EXPECT_FALSE(reader.OpenMultiVolumeArchive(c.path));
    }
}

TEST_F(SevenZipOpenTest, SelfExtractingArchiveOpens)
{
    // The -sfx switch puts an executable module before the archive data, so the 7z signature isn't
    // at the start of the file and has to be searched for.
    const CString sfx = Make("setup.exe", {"-sfx7zCon.sfx"}, {"docs"});
    C7zUnpacker reader;
    ASSERT_TRUE(reader.OpenArchive(sfx)) << reader.GetDetailedErrorMessage().ToUtf8();
    std::vector<LISTEDENTRY> expected;
    ASSERT_TRUE(ListWith7z(sfx, expected));
    EXPECT_EQ(ListWithReader(reader), expected);
}

TEST_F(SevenZipOpenTest, VolumesJoinFromTheFirstOne)
{
    // 1 KiB volumes of incompressible data: more than ten of them.
    Make("v.7z", {"-v1k", "-mx=0"}, {"docs", "big.bin"});
    const CString first = m_folder / L"v.7z.001";
    // Stored without compression, 12312 bytes exceed twelve volumes of 1024 (12288), so the set
    // runs past .009 into two-digit numbers.
    ASSERT_TRUE(std::filesystem::exists((m_folder / L"v.7z.012").ToUtf8()));
    std::vector<LISTEDENTRY> expected;
    ASSERT_TRUE(ListWith7z(first, expected));
    // Four entries: the docs folder, its two files and big.bin.
    ASSERT_EQ(expected.size(), 4u);

    C7zUnpacker reader;
    ASSERT_TRUE(reader.OpenMultiVolumeArchive(first)) << reader.GetDetailedErrorMessage().ToUtf8();
    EXPECT_EQ(ListWithReader(reader), expected); // .010 followed .009

    // The first volume's path without a folder: the rest is found beside it
    // in the current folder.
    {
        // The current folder belongs to the whole process, so it is put back below. The checks in
        // between are EXPECTs, since a failing ASSERT would return before that.
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder.Path().ToUtf8());
        C7zUnpacker relative;
        EXPECT_TRUE(relative.OpenMultiVolumeArchive(L"v.7z.001"));
        EXPECT_EQ(ListWithReader(relative), expected);
        std::filesystem::current_path(previous);
    }

    // A whole archive saved as name.001 opens as it is.
    const CString whole = Make("w.7z", {}, {"docs"});
    // With no .002 beside it, the set consists of this one file.
    std::filesystem::rename(whole.ToUtf8(), (m_folder / L"w.7z.001").ToUtf8());
    C7zUnpacker single;
    ASSERT_TRUE(single.OpenMultiVolumeArchive(m_folder / L"w.7z.001")) << single.GetDetailedErrorMessage().ToUtf8();
    ASSERT_TRUE(ListWith7z(m_folder / L"w.7z.001", expected));
    EXPECT_EQ(ListWithReader(single), expected);
}

TEST_F(SevenZipOpenTest, AMissingOrFolderVolumeEndsTheSet)
{
    Make("v.7z", {"-v1k", "-mx=0"}, {"docs"});
    // 2512 stored bytes plus headers need more than two volumes (2048) but fit in three (3072).
    // The cases below rely on exactly three.
    ASSERT_TRUE(std::filesystem::exists((m_folder / L"v.7z.003").ToUtf8()));
    ASSERT_FALSE(std::filesystem::exists((m_folder / L"v.7z.004").ToUtf8()));
    const CString first = m_folder / L"v.7z.001";

    // .003 missing: only .001 and .002 are joined, too short for the headers.
    std::filesystem::rename((m_folder / L"v.7z.003").ToUtf8(), (m_folder / L"aside").ToUtf8());
    C7zUnpacker reader;
    EXPECT_FALSE(reader.OpenMultiVolumeArchive(first));
    EXPECT_FALSE(reader.GetDetailedErrorMessage().IsEmpty());
    EXPECT_FALSE(reader.FindFile());

    // A folder named .002 ends the set after the first volume, even with
    // .003 back in place.
    std::filesystem::rename((m_folder / L"aside").ToUtf8(), (m_folder / L"v.7z.003").ToUtf8());
    // The name aside is free again only because .003 was moved back first.
    std::filesystem::rename((m_folder / L"v.7z.002").ToUtf8(), (m_folder / L"aside").ToUtf8());
    ASSERT_EQ(::mkdir((m_folder / L"v.7z.002").ToUtf8().c_str(), 0755), 0);
    EXPECT_FALSE(reader.OpenMultiVolumeArchive(first));
    EXPECT_FALSE(reader.FindFile());

    // Whole again: it opens.
    ::rmdir((m_folder / L"v.7z.002").ToUtf8().c_str());
    // The folder must be gone by now, as a file can't be renamed onto a directory. The same reader
    // then opens the set, so its two failures must leave no state behind.
    std::filesystem::rename((m_folder / L"aside").ToUtf8(), (m_folder / L"v.7z.002").ToUtf8());
    EXPECT_TRUE(reader.OpenMultiVolumeArchive(first)) << reader.GetDetailedErrorMessage().ToUtf8();
    EXPECT_FALSE(reader.OpenMultiVolumeArchive(m_folder / L"nothing.7z.001"));
}

TEST_F(SevenZipOpenTest, EncryptedVolumesAskOnce)
{
    Make("hv.7z", {"-v1k", "-mx=0", "-pvol", "-mhe=on"}, {"docs"});
    m_host.host.archivePasswordAnswers.push_back({PASSWORD_OK, L"vol"});
    C7zUnpacker reader;
    ASSERT_TRUE(reader.OpenMultiVolumeArchive(m_folder / L"hv.7z.001")) << reader.GetDetailedErrorMessage().ToUtf8();
    // One question serves the whole set, not one per volume.
    EXPECT_EQ(PasswordQuestions(), 1);
    EXPECT_EQ(reader.m_bPasswordEntered, 1);
    EXPECT_EQ(reader.m_strPassword, L"vol");
    std::vector<LISTEDENTRY> expected;
    ASSERT_TRUE(ListWith7z(m_folder / L"hv.7z.001", expected, "vol"));
    EXPECT_EQ(ListWithReader(reader), expected);
}

// A password beyond U+FFFF reaches the library as the surrogate pair 7z's
// own command line made of it; a lone BMP look-alike does not open.
TEST_F(SevenZipOpenTest, PasswordBeyondTheBasicPlaneOpens)
{
    // The four escaped bytes are U+1F44B in UTF-8. The last hex escape ends at the p because that
    // is not a hex digit.
    const CString hidden = Make("wave.7z", {"-p\xF0\x9F\x91\x8Bpw", "-mhe=on"}, {"docs"});
    const struct
    {
        const wchar_t* password;
        bool opens;
    } cases[] = {{L"\U0001F44Bpw", true}, {L"\uF44Bpw", false}};
    // U+1F44B becomes the pair D83D DC4B in UTF-16. Cutting it to 16 bits would give F44B, the
    // second case's character, so that password must fail.
    for (const auto& c : cases) {
        C7zUnpacker reader;
        reader.m_bUsePassword = 1;
        reader.m_strPassword = c.password;
        EXPECT_EQ(reader.OpenArchive(hidden), c.opens) << reader.GetDetailedErrorMessage().ToUtf8();
    }
}
