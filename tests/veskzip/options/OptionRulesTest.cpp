#include "veskzip/options/LevelLists.h"
#include "veskzip/options/PlanRules.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Utf8(const std::vector<CString>& texts)
{
    std::vector<std::string> out;
    for (const CString& text : texts)
        out.push_back(text.ToUtf8());
    return out;
}

TEST(LevelLists, EachMethodListsItsLevelsWithLabelsAndDefault)
{
    struct
    {
        int method;
        std::vector<std::string> items;
        int defaultIndex;
    } cases[] = {
        {0, {}, -1},
        {1, {"0 - store", "1 - best speed", "2", "3", "4", "5", "6 - default", "7", "8", "9 - best compression"}, 6},
        {2, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, 0},
        {3, {"0", "1", "2", "3", "4", "5 - default", "6", "7", "8", "9"}, 5},
        {4, {"2", "3", "4", "5", "6", "7", "8 - default", "9", "10", "11", "12", "13", "14", "15", "16"}, 6},
        {-1, {}, -1},
        {5, {}, -1},
    };
    for (const auto& c : cases) {
        LEVELLIST list = GetLevelList(c.method);
        EXPECT_EQ(Utf8(list.arrItems), c.items) << c.method;
        EXPECT_EQ(list.nDefaultIndex, c.defaultIndex) << c.method;
    }
    // Index and stored level: BZIP2 starts at 1, PPMd at order 2.
    EXPECT_EQ(LevelFromIndex(2, 0), 1);
    EXPECT_EQ(LevelFromIndex(4, 6), 8);
    EXPECT_EQ(LevelFromIndex(1, 9), 9);
    EXPECT_EQ(IndexFromLevel(4, 16), 14);
    EXPECT_EQ(IndexFromLevel(2, 9), 8);
    EXPECT_EQ(IndexFromLevel(3, 5), 5);

    EXPECT_EQ(LevelTextFromItem(L"6 - default"), CString(L"6"));
    EXPECT_EQ(LevelTextFromItem(L"16"), CString(L"16"));
    EXPECT_EQ(LevelTextFromItem(L"9 - best compression"), CString(L"9"));
}

TEST(LevelLists, HistoryFieldsReadTheirLeadingDigits)
{
    struct
    {
        const wchar_t* text;
        int steps;
        bool valid;
    } cases[] = {
        {L"5", 5, true},   {L"20", 20, true},  {L"4", 4, false},        {L"21", 21, false},
        {L"", 0, false},   {L"ab", 0, false},  {L"12ab", 12, true},     {L"7\n15", 7, true},
        {L" 9", 0, false}, {L"00000000005", 0, false}, // only ten characters are read
        {L"9999999999", 1000, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadHistorySteps(c.text), c.steps) << CString(c.text).ToUtf8();
        EXPECT_EQ(IsHistoryStepsValid(ReadHistorySteps(c.text)), c.valid) << CString(c.text).ToUtf8();
    }
}

TEST(PlanRules, RulesAreTakenApartFromTheRightAndWrittenBack)
{
    struct
    {
        const wchar_t* rule;
        const wchar_t* extension;
        const wchar_t* method;
        const wchar_t* level;
        bool on;
        const wchar_t* methodName;
    } cases[] = {
        {L"#01TXT#4,16=1", L"TXT", L"4", L"16", true, L"PPMd"},
        {L"#02DEFAULT#1,0=0", L"DEFAULT", L"1", L"0", false, L"DEFLATE"},
        {L"#03A#B#0,0=1", L"A#B", L"0", L"0", true, L"Store"},
        {L"#04X#7,5=1", L"X", L"7", L"5", true, L""},
        {L"#05DOC#3,9=", L"DOC", L"3", L"9", false, L"LZMA"},
        {L"#06DOC#,=10", L"DOC", L"", L"", false, L""},
    };
    for (const auto& c : cases) {
        PLANRULE rule = ParsePlanRule(c.rule);
        EXPECT_EQ(rule.strExtension, CString(c.extension)) << CString(c.rule).ToUtf8();
        EXPECT_EQ(rule.strMethod, CString(c.method)) << CString(c.rule).ToUtf8();
        EXPECT_EQ(rule.strLevel, CString(c.level)) << CString(c.rule).ToUtf8();
        EXPECT_EQ(rule.bOn, c.on) << CString(c.rule).ToUtf8();
        EXPECT_EQ(MethodNameFromDigit(rule.strMethod), CString(c.methodName)) << CString(c.rule).ToUtf8();
    }
    PLANRULE rule = ParsePlanRule(L"#01TXT#4,16=1");
    EXPECT_EQ(FormatPlanRule(L"#07", rule), CString(L"#07TXT#4,16=1"));
    for (int digit = 0; digit < 5; ++digit) {
        CString text;
        text.Format(L"%d", digit);
        EXPECT_EQ(MethodDigitFromName(MethodNameFromDigit(text)), text);
    }
    EXPECT_EQ(MethodDigitFromName(L"ppmd"), CString());
    EXPECT_EQ(FormatPlanEntry(3, L"Fast"), CString(L"#03 Fast"));
}

TEST(PlanRules, NewPlanNumbersStayWithinOneToTen)
{
    auto plans = [](std::vector<int> numbers) {
        CStringArray array;
        for (int number : numbers)
            array.Add(FormatPlanEntry(number, L"p"));
        return array;
    };
    struct
    {
        std::vector<int> numbers;
        int expected;
    } cases[] = {
        {{}, 1},
        {{5}, 6},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 10},
        {{1, 2, 4, 5, 6, 7, 8, 9, 10}, 3}, // one more than 10 would not be kept
        {{2, 10}, 1},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetNewPlanNumber(plans(c.numbers)), c.expected) << c.numbers.size();

    CStringArray list = plans({1, 3, 3});
    RemovePlan(list, L"#03");
    EXPECT_EQ(list.items(), (std::vector<CString>{L"#01 p", L"#03 p"}));
    CStringArray rules;
    for (const wchar_t* rule : {L"#01A#1,6=1", L"#03B#1,6=1", L"#01C#1,6=1", L"#03D#1,6=0"})
        rules.Add(rule);
    RemovePlanRules(rules, L"#03");
    EXPECT_EQ(rules.items(), (std::vector<CString>{L"#01A#1,6=1", L"#01C#1,6=1"}));
}

TEST(PlanRules, ExtensionsAndNamesTheOptionsFileCannotHoldAreRefused)
{
    for (const wchar_t* good : {L"TXT", L"TAR.GZ", L"7Z", L"NEW_EXT", L"ÄÖ"})
        EXPECT_TRUE(IsUsableRuleExtension(good)) << CString(good).ToUtf8();
    for (const wchar_t* bad : {L"", L"T#X", L"A=B", L"[X", L"X]", L"A B", L" TXT", L"A\nB", L"A\rB", L"A\tB", L";X"})
        EXPECT_FALSE(IsUsableRuleExtension(bad)) << CString(bad).ToUtf8();
    EXPECT_TRUE(IsUsablePlanName(L"Docs"));
    EXPECT_TRUE(IsUsablePlanName(L" Docs "));
    EXPECT_FALSE(IsUsablePlanName(L""));
    EXPECT_FALSE(IsUsablePlanName(L"  \t"));
}

} // namespace
