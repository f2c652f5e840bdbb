/*
 * Exercises the decision made before an extracted file replaces an existing one: write, skip,
 * cancel or fail. The tests put real files, folders and links in a scratch folder, queue answers
 * in a scripted host and then look at the returned action, the recorded questions and the state of
 * the old file. Yes-to-all answers and the abort flag live in the fixture and carry over from one
 * call to the next, so a test that needs a fresh start resets them itself.
 */
#include "veskzipcore/veskzipcore.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 2 January 2021, 03:04:06. tm_year counts from 1900 and tm_mon from 0. The time is one second
// later than the one given to plain.txt below, so swapped date lines in the question would be
// noticed.
std::tm EntryTime()
{
    std::tm tm{};
    tm.tm_year = 2021 - 1900;
    tm.tm_mon = 0;
    tm.tm_mday = 2;
    tm.tm_hour = 3;
    tm.tm_min = 4;
    tm.tm_sec = 6;
    tm.tm_isdst = -1;
    return tm;
}

// ASSERT_EQ can only be used in a function returning void, and on failure it leaves this helper,
// not the calling test.
void MakeReadOnly(const CString& path)
{
    ASSERT_EQ(::chmod(path.ToUtf8().c_str(), 0444), 0);
}

// Reads the mode bit instead of trying to open the file, because root could open it for writing
// regardless of the mode.
bool OwnerMayWrite(const CString& path)
{
    return (GetFileStatus(path).mode & S_IWUSR) != 0;
}

class ReplaceRuleTest : public ::testing::Test
{
protected:
    // The new file's size and time are fixed, so a test varies only the path, the settings and the
    // answers. The rule may change yesToAll and bAborted.
    REPLACEACTION Apply(const CString& path)
    {
        return ApplyReplaceRule(path, GetFileNamePart(path), 1234567, EntryTime(), ini, yesToAll, bAborted);
    }

    CScratchFolder folder;
    CScopedHost scope;
    INIUNPACK ini;
    INIYESTOALL yesToAll;
    BYTE bAborted = 0;
};

} // namespace

// Attributes are tested in the order system, read-only, hidden. A file with all three counts as
// system, and the archive bit alone leaves it normal.
TEST(ReplaceKindTest, FirstMatchingAttributeDecides)
{
    struct Case
    {
        DWORD attributes;
        REPLACEKIND kind;
    } cases[] = {
        {FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, REPLACEKIND::System},
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, REPLACEKIND::ReadOnly},
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, REPLACEKIND::ReadOnly},
        {FILE_ATTRIBUTE_HIDDEN, REPLACEKIND::Hidden},
        {FILE_ATTRIBUTE_ARCHIVE, REPLACEKIND::Normal},
        {0, REPLACEKIND::Normal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetReplaceKind(c.attributes), c.kind) << c.attributes;
    EXPECT_STREQ(GetReplaceMessage(REPLACEKIND::System), L"This folder already contains a system file named");
}

TEST_F(ReplaceRuleTest, AsksWithTheKindsLineAndTheExactTexts)
{
    ini.bAskBeforeOverwriting = 1;
    CString plain = folder.WriteFile(L"plain.txt", std::string(1234, 'x'));
    // The expected date text below shows this instant as 03:04:05, which holds where local time is
    // UTC.
    ASSERT_TRUE(SetFileModTime(plain, 1609556645)); // 2021-01-02 03:04:05 UTC
    CString hidden = folder.WriteFile(L".hidden", "h");
    CString readOnly = folder.WriteFile(L"ro.txt", "r");
    MakeReadOnly(readOnly);
    CString readOnlyHidden = folder.WriteFile(L".rohidden", "rh");
    MakeReadOnly(readOnlyHidden);

    // One answer is used up per question, in the order of the paths below.
    scope.host.replaceAnswers = {REPLACE_YES, REPLACE_YES, REPLACE_YES, REPLACE_YES};
    for (const CString& path : {plain, hidden, readOnly, readOnlyHidden})
        EXPECT_EQ(Apply(path), REPLACEACTION::Write);

    ASSERT_EQ(scope.host.asked.size(), 4u);
    const REPLACEQUESTION& q = scope.host.asked[0].replace;
    EXPECT_EQ(q.strMessage, L"This folder already contains a file named");
    EXPECT_EQ(q.strFileName, L"'plain.txt'.");
    EXPECT_EQ(q.strPath, plain);
    EXPECT_EQ(q.strExistingSize, L"size: 1 234 bytes");
    EXPECT_EQ(q.strExistingDate, L"modified: 01/02/21, 03:04:05");
    EXPECT_EQ(q.strNewSize, L"size: 1 234 567 bytes");
    EXPECT_EQ(q.strNewDate, L"modified: 01/02/21, 03:04:06");
    EXPECT_EQ(scope.host.asked[1].replace.strMessage, L"This folder already contains a hidden file named");
    EXPECT_EQ(scope.host.asked[2].replace.strMessage, L"This folder already contains a read-only file named");
    // Read-only and hidden together count as read-only.
    EXPECT_EQ(scope.host.asked[3].replace.strMessage, L"This folder already contains a read-only file named");
    // Yes leaves the existing file untouched (the extraction renames the new
    // file over it once complete), and is not remembered.
    EXPECT_FALSE(OwnerMayWrite(readOnly));
    EXPECT_FALSE(OwnerMayWrite(readOnlyHidden));
    EXPECT_EQ(yesToAll.bYesToAllNormal + yesToAll.bYesToAllReadOnly + yesToAll.bYesToAllHidden, 0);
    EXPECT_EQ(bAborted, 0);
}

TEST_F(ReplaceRuleTest, YesToAllHoldsForItsKindOnly)
{
    ini.bAskBeforeOverwriting = 1;
    struct Kind
    {
        const wchar_t* prefix;
        bool readOnly;
        // A pointer to member lets the loop check the flag belonging to the kind at hand.
        BYTE INIYESTOALL::*answer;
    } kinds[] = {
        {L"n", false, &INIYESTOALL::bYesToAllNormal},
        {L".h", false, &INIYESTOALL::bYesToAllHidden},
        {L"r", true, &INIYESTOALL::bYesToAllReadOnly},
    };
    // The kind comes from the file itself: a leading dot makes it hidden, mode 0444 makes it
    // read-only.
    auto make = [&](const Kind& kind, const CString& suffix) {
        CString path = folder.WriteFile(kind.prefix + suffix, "old");
        if (kind.readOnly)
            MakeReadOnly(path);
        return path;
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(CString(kind.prefix).ToUtf8());
        // Without this reset the answer remembered in the previous round would silence questions
        // this round expects.
        yesToAll = INIYESTOALL();
        scope.host.asked.clear();
        scope.host.replaceAnswers = {REPLACE_YESTOALL};
        EXPECT_EQ(Apply(make(kind, L"1")), REPLACEACTION::Write);
        EXPECT_EQ(yesToAll.*kind.answer, 1);
        // The flags add up to 1, so the answer set its own kind's flag and no other.
        EXPECT_EQ(yesToAll.bYesToAllNormal + yesToAll.bYesToAllSystem + yesToAll.bYesToAllReadOnly +
                      yesToAll.bYesToAllHidden,
                  1);
        CString second = make(kind, L"2");
        EXPECT_EQ(Apply(second), REPLACEACTION::Write); // silently
        EXPECT_EQ(OwnerMayWrite(second), !kind.readOnly);
        EXPECT_EQ(scope.host.asked.size(), 1u);
        // Files of the other kinds are still asked about (the scripted host says No).
        for (const Kind& other : kinds) {
            if (&other != &kind) {
                // The suffix includes the current kind, giving names such as r3n and r3.h. Each
                // round therefore makes new files and never has to rewrite a read-only one.
                EXPECT_EQ(Apply(make(other, L"3" + CString(kind.prefix))), REPLACEACTION::Skip);
            }
        }
        // One question for the first file of this kind and one for each of the two other kinds.
        EXPECT_EQ(scope.host.asked.size(), 3u);
        EXPECT_EQ(bAborted, 0);
    }

    // An answer handed in by the caller counts as well.
    yesToAll = INIYESTOALL();
    yesToAll.bYesToAllNormal = 1;
    scope.host.asked.clear();
    // n1 still exists from the first round, so this is a real overwrite and not the case of a free
    // path.
    EXPECT_EQ(Apply(folder / L"n1"), REPLACEACTION::Write);
    EXPECT_TRUE(scope.host.asked.empty());
}

TEST_F(ReplaceRuleTest, NoSkipsAndCancelAbortsLeavingTheFileAlone)
{
    ini.bAskBeforeOverwriting = 1;
    CString first = folder.WriteFile(L"first", "1");
    CString second = folder.WriteFile(L"second", "2");
    MakeReadOnly(first);
    MakeReadOnly(second);

    // No affects only the file asked about; Cancel also sets bAborted, which tells the caller to
    // end the run.
    scope.host.replaceAnswers = {REPLACE_NO, REPLACE_CANCEL};
    EXPECT_EQ(Apply(first), REPLACEACTION::Skip);
    EXPECT_EQ(bAborted, 0);
    EXPECT_EQ(Apply(second), REPLACEACTION::Cancel);
    EXPECT_EQ(bAborted, 1);
    EXPECT_FALSE(OwnerMayWrite(first));
    EXPECT_FALSE(OwnerMayWrite(second));
    EXPECT_EQ(CScratchFolder::ReadFile(second), "2");
    EXPECT_EQ(yesToAll.bYesToAllReadOnly, 0);

    // An answer the host cannot give (no dialog) leaves the file alone too.
    bAborted = 0;
    // -1 is none of the dialog's answers. It counts as a skip and does not abort.
    scope.host.replaceAnswers = {-1};
    EXPECT_EQ(Apply(first), REPLACEACTION::Skip);
    EXPECT_EQ(bAborted, 0);
}

TEST_F(ReplaceRuleTest, WithoutAskingEveryKindIsOverwritten)
{
    // Both hidden and read-only, with ini left at its defaults, under which no question is asked.
    CString readOnly = folder.WriteFile(L".ro", "1");
    MakeReadOnly(readOnly);
    CString plain = folder.WriteFile(L"plain", "2");
    EXPECT_EQ(Apply(readOnly), REPLACEACTION::Write);
    EXPECT_EQ(Apply(plain), REPLACEACTION::Write);
    EXPECT_FALSE(OwnerMayWrite(readOnly)); // replaced by rename later, not changed here
    EXPECT_TRUE(scope.host.asked.empty());
}

TEST_F(ReplaceRuleTest, NothingThereWritesAndAFolderInTheWayFails)
{
    // Asking is switched on, so the empty question list below shows that neither a free path nor a
    // folder in the way leads to a question.
    ini.bAskBeforeOverwriting = 1;
    EXPECT_EQ(Apply(folder / L"new.txt"), REPLACEACTION::Write);
    ASSERT_TRUE(CreateDirectoryW(folder / L"sub"));
    EXPECT_EQ(Apply(folder / L"sub"), REPLACEACTION::Fail);
    EXPECT_TRUE(scope.host.asked.empty());
    EXPECT_FALSE(PathExists(folder / L"new.txt")); // the rule never creates the target

    // A link to a folder is no folder in the way: the link itself is asked
    // about and replaced, never its folder.
    ASSERT_EQ(::symlink("sub", (folder / L"to-sub").ToUtf8().c_str()), 0);
    scope.host.replaceAnswers = {REPLACE_YES};
    EXPECT_EQ(Apply(folder / L"to-sub"), REPLACEACTION::Write);
    EXPECT_EQ(scope.host.asked.size(), 1u);
}

TEST_F(ReplaceRuleTest, InstantsAreShownInLocalTime)
{
    ini.bAskBeforeOverwriting = 1;
    CString plain = folder.WriteFile(L"plain", "1");
    scope.host.replaceAnswers = {REPLACE_YES};
    // Called directly because Apply passes a std::tm, whose fields are shown as they stand,
    // whereas a CTime is an instant that has to be converted to local time first.
    EXPECT_EQ(ApplyReplaceRule(plain, L"plain", 0, CTime(0), ini, yesToAll, bAborted), REPLACEACTION::Write);
    ASSERT_EQ(scope.host.asked.size(), 1u);
    // Instant 0 is the start of 1970 in UTC; in another time zone the text would differ.
    EXPECT_EQ(scope.host.asked[0].replace.strNewDate, L"modified: 01/01/70, 00:00:00");
    EXPECT_EQ(scope.host.asked[0].replace.strNewSize, L"size: 0 bytes");
}
