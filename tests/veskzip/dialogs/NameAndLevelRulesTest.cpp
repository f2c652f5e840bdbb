// The plain rules behind the name and compression dialog and the add roads:
// the working values from the options, the presets, the password rules, OK's
// results and the names of new archives.
#include "veskzip/dialogs/NameAndLevelRules.h"
#include "veskzip/options/VeskZipOptions.h"

#include <gtest/gtest.h>

TEST(PackOptionRules, WorkingValuesFollowTheOptionsAndThePlanWins)
{
    struct ROW
    {
        const char* name;
        BYTE bUseMethod, bUsePlan;
        int nMethod, nLevel;
        BYTE bPackUseMethod, bPackUsePlan;
        int nPackMethod, nPackLevel; // the values before: 77, 33
    };
    const ROW rows[] = {
        {"DEFLATE default", 1, 0, 1, -1, 1, 0, 8, 6},
        {"BZIP2 default", 1, 0, 2, -1, 1, 0, 12, 1},
        {"LZMA default", 1, 0, 3, -1, 1, 0, 14, 5},
        {"PPMd default order", 1, 0, 4, -1, 1, 0, 98, 8},
        {"Store keeps the level", 1, 0, 0, -1, 1, 0, 0, 33},
        {"a level is taken as it is", 1, 0, 3, 9, 1, 0, 14, 9},
        {"an unknown method keeps method and level", 1, 0, 7, -1, 1, 0, 77, 33},
        {"the plan wins over the method", 1, 1, 2, 4, 0, 1, 77, 33},
        {"the plan alone", 0, 1, 1, 4, 0, 1, 77, 33},
    };
    for (const ROW& row : rows) {
        CVeskZipOptions options;
        options.m_bUseMethod = row.bUseMethod;
        options.m_bUsePlan = row.bUsePlan;
        options.m_nCompressionMethod = row.nMethod;
        options.m_nCompressionLevel = row.nLevel;
        CPackValues values;
        values.m_nPackMethod = 77;
        values.m_nPackLevel = 33;
        ApplyPackOptionRules(options, values);
        EXPECT_EQ(values.m_bPackUseMethod, row.bPackUseMethod) << row.name;
        EXPECT_EQ(values.m_bPackUsePlan, row.bPackUsePlan) << row.name;
        EXPECT_EQ(values.m_nPackMethod, row.nPackMethod) << row.name;
        EXPECT_EQ(values.m_nPackLevel, row.nPackLevel) << row.name;
    }
}

TEST(PackOptionRules, DialogShowsWhenTheOptionsAskOrChooseNothing)
{
    struct ROW
    {
        BYTE bUseMethod, bUsePlan, bAsk;
        int nLevel;
        bool bAdd, bCreate;
    };
    const ROW rows[] = {
        {1, 0, 0, 6, false, false}, {1, 0, 0, -2, true, true}, {0, 0, 0, 6, true, true},
        {0, 1, 0, -2, false, false}, {1, 0, 1, 6, false, true}, {0, 1, 1, 6, false, true},
    };
    for (const ROW& row : rows) {
        CVeskZipOptions options;
        options.m_bUseMethod = row.bUseMethod;
        options.m_bUsePlan = row.bUsePlan;
        options.m_bAskBeforeCreation = row.bAsk;
        options.m_nCompressionLevel = row.nLevel;
        EXPECT_EQ(IsNameDialogNeeded(options, false), row.bAdd) << int(row.bUseMethod) << int(row.bUsePlan);
        EXPECT_EQ(IsNameDialogNeeded(options, true), row.bCreate) << int(row.bUseMethod) << int(row.bAsk);
    }
}

TEST(PackOptionRules, PresetsGiveTheLevelIndexAndTheEncryptionList)
{
    struct ROW
    {
        int nMethod, nLevel;
        BYTE bUseMethod;
        int nIndex;
    };
    const ROW rows[] = {{2, 9, 1, 8}, {4, 8, 1, 6}, {1, 6, 1, 6}, {1, -1, 0, 6}, {2, -1, 1, 0},
                        {3, -2, 1, 5}, {3, -2, 0, 0}, {1, 40, 1, 0}};
    for (const ROW& row : rows) {
        CVeskZipOptions options;
        options.m_nCompressionMethod = row.nMethod;
        options.m_nCompressionLevel = row.nLevel;
        options.m_bUseMethod = row.bUseMethod;
        EXPECT_EQ(GetNameAndLevelPreset(options, L"a", false).nLevel, row.nIndex) << row.nMethod << " " << row.nLevel;
    }
    CVeskZipOptions options;
    options.m_nEncryptionMethod = -1;
    options.m_bEnableEncryption = 1;
    NAMEANDLEVELPRESET preset = GetNameAndLevelPreset(options, L"n", true);
    EXPECT_TRUE(preset.bAskEncryption && preset.bEncryptionAllowed && preset.bNameEditable);
    EXPECT_EQ(preset.nEncryption, 0);
    options.m_nEncryptionMethod = 3;
    preset = GetNameAndLevelPreset(options, L"n", false);
    EXPECT_FALSE(preset.bAskEncryption);
    EXPECT_EQ(preset.nEncryption, 3);
    options.m_bUseMethod = 0;
    options.m_bUsePlan = 1;
    EXPECT_TRUE(GetNameAndLevelPreset(options, L"n", false).bUsePlan);
}

TEST(PasswordRules, LengthAndKindsCountOnTheTrimmedFirstLine)
{
    struct ROW
    {
        int nRule;
        const wchar_t* password;
        bool bMet;
    };
    const ROW rows[] = {
        {1, L"abcdef", true},
        {1, L"  abcde  ", false},      // blanks at the ends do not count
        {2, L"abcdefg1", true},
        {2, L"abcdefgh", false},       // no digit
        {3, L"abcdefgh1!", true},
        {3, L"abcdefgh12x", false},    // eleven letters and digits only
        {3, L" abcdefg1! ", false},    // nine after trimming
        {3, L"abcdefgh1\u00a7", false}, // not one of the 28 specials
        {3, L"abcdefgh1\\", true},
        {4, L"Abcdefghij1~", true},
        {4, L"abcdefghij1~", false},   // no upper-case letter
        {4, L"ABCDEFGHIJ1~", false},   // no lower-case letter
        {4, L"Abcdefghij1~\nrest", true},
        {0, L"", true},
        {9, L"x", true},
    };
    for (const ROW& row : rows)
        EXPECT_EQ(IsPasswordRuleMet(row.nRule, row.password), row.bMet)
            << row.nRule << " " << CString(row.password).ToUtf8();
    int specials = 0;
    for (wchar_t ch = 32; ch < 127; ++ch)
        specials += IsPasswordSpecial(ch) ? 1 : 0;
    EXPECT_EQ(specials, 28);
}

TEST(NameAndLevelOk, ResultsAndRefusals)
{
    struct ROW
    {
        const char* name;
        NAMEANDLEVELCHOICE choice;
        const wchar_t* message; // empty: accepted
        int nMethod, nLevel;
        BYTE bEncrypt;
    };
    auto choice = [](int method, int level, const wchar_t* password, const wchar_t* confirm, bool bRules) {
        NAMEANDLEVELCHOICE c;
        c.nMethod = method;
        c.nLevel = level;
        c.strName = L"backup.zip";
        c.bUseMethod = true;
        c.bEncryptionAllowed = true;
        c.strPassword = password;
        c.strConfirm = confirm;
        c.nEncryption = 3;
        c.bRulesOn = bRules;
        c.nRule = 3;
        return c;
    };
    const wchar_t* const kRule =
        L"The password you entered does not match the established rule for checking passwords.";
    const wchar_t* const kMismatch = L"Password does not match the confirm password.";
    const ROW rows[] = {
        {"PPMd order 8", choice(4, 6, L"", L"", false), L"", 98, 8, 0},
        {"BZIP2 first item", choice(2, 0, L"", L"", false), L"", 12, 1, 0},
        {"LZMA default", choice(3, 5, L"", L"", false), L"", 14, 5, 0},
        {"Store without a level", choice(0, -1, L"", L"", false), L"", 0, -1, 0},
        {"an unknown index is PPMd", choice(6, 0, L"", L"", false), L"", 98, 0, 0},
        {"matching password", choice(1, 6, L"secret", L"secret", false), L"", 8, 6, 1},
        {"case differs", choice(1, 6, L"Secret", L"secret", false), kMismatch, 0, 0, 0},
        {"confirmation only, rules on", choice(1, 6, L"", L"abcdefgh1!", true), kRule, 0, 0, 0},
        {"rule broken", choice(1, 6, L"abcdefghij1", L"abcdefghij1", true), kRule, 0, 0, 0},
        {"rule met", choice(1, 6, L"abcdefgh1!", L"abcdefgh1!", true), L"", 8, 6, 1},
    };
    for (const ROW& row : rows) {
        CPackValues values;
        CString message;
        const bool bAccepted = ApplyNameAndLevelChoice(row.choice, values, message);
        EXPECT_EQ(bAccepted, *row.message == 0) << row.name;
        EXPECT_EQ(message, CString(row.message)) << row.name;
        if (!bAccepted) {
            EXPECT_EQ(values.m_strNewArchiveName, CString()) << row.name << ": nothing written";
            continue;
        }
        EXPECT_EQ(values.m_nPackMethod, row.nMethod) << row.name;
        EXPECT_EQ(values.m_nPackLevel, row.nLevel) << row.name;
        EXPECT_EQ(values.m_bPackEncrypt, row.bEncrypt) << row.name;
        EXPECT_EQ(values.m_strPackPassword, row.bEncrypt ? row.choice.strPassword : CString()) << row.name;
        EXPECT_EQ(values.m_strNewArchiveName, CString(L"backup.zip"));
        EXPECT_EQ(values.m_nPackEncryption, 3);
    }

    // A plan: its number goes to the working values; encryption not allowed
    // ignores the fields.
    NAMEANDLEVELCHOICE plan = choice(1, 6, L"typed", L"other", false);
    plan.bUseMethod = false;
    plan.bUsePlan = true;
    plan.strPlanText = L"#02 Photos";
    plan.bEncryptionAllowed = false;
    CPackValues values;
    CString message;
    ASSERT_TRUE(ApplyNameAndLevelChoice(plan, values, message));
    EXPECT_EQ(values.m_bPackUsePlan, 1);
    EXPECT_EQ(values.m_bPackUseMethod, 0);
    EXPECT_EQ(values.m_strPackPlan, CString(L"#02"));
    EXPECT_EQ(values.m_nPackMethod, 8);
    EXPECT_EQ(values.m_bPackEncrypt, 0);

    values.m_bPackEncrypt = 1;
    values.m_strPackPassword = L"pw";
    values.WipePackPassword();
    EXPECT_EQ(values.m_bPackEncrypt, 0);
    EXPECT_TRUE(values.m_strPackPassword.IsEmpty());
}

TEST(NewArchiveNames, TitleKeepsALeadingDotAndBadNamesGiveNoPath)
{
    struct ROW
    {
        const wchar_t* name;
        const wchar_t* path; // empty: no archive can be made
    };
    const ROW rows[] = {
        {L"Photos.2019", L"/out/Photos.zip"}, {L"backup.zip", L"/out/backup.zip"}, {L".config", L"/out/.config.zip"},
        {L"my.photos.tar", L"/out/my.photos.zip"}, {L"plain", L"/out/plain.zip"}, {L"", L""},
        {L"a/b.zip", L""}, {L".zip", L"/out/.zip.zip"},
    };
    for (const ROW& row : rows)
        EXPECT_EQ(GetNewArchivePath(L"/out", GetArchiveTitle(row.name)), CString(row.path))
            << CString(row.name).ToUtf8();
}
