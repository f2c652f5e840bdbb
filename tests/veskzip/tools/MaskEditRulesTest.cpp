#include "veskzip/tools/MaskEditRules.h"

#include <gtest/gtest.h>

namespace {

using STATE = CMaskEditRules::STATE;

STATE At(const wchar_t* text, int start, int end = -1)
{
    return STATE{text, start, end < 0 ? start : end};
}

CMaskEditRules WithMax(int nMaxLength)
{
    CMaskEditRules rules;
    rules.m_nMaxLength = nMaxLength;
    return rules;
}

} // namespace

TEST(MaskEditRules, GroupsFromTheRightByRadix)
{
    CMaskEditRules decimal;
    EXPECT_EQ(decimal.Group(L"1234567"), L"1 234 567");
    EXPECT_EQ(decimal.Group(L"12 34 5"), L"12 345");
    EXPECT_EQ(decimal.Group(L"123"), L"123");
    EXPECT_EQ(decimal.Group(L""), L"");
    CMaskEditRules hex;
    hex.m_nRadix = 16;
    EXPECT_EQ(hex.Group(L"ABCDEF12"), L"ABCD EF12");
    EXPECT_EQ(hex.Group(L"ABCDEF123"), L"A BCDE F123");
}

TEST(MaskEditRules, TypingGroupsAndKeepsTheCaretAfterTheNewCharacter)
{
    CMaskEditRules rules;
    STATE state;
    for (wchar_t ch = L'1'; ch <= L'7'; ++ch)
        EXPECT_EQ(rules.TypeChar(state, ch), CMaskEditRules::Changed);
    EXPECT_EQ(state.strText, L"1 234 567");
    EXPECT_EQ(state.nStart, 9);
    EXPECT_EQ(state.nEnd, 9);

    // Typed in the middle: the caret stays after the typed digit.
    STATE middle = At(L"12 345", 1);
    rules.TypeChar(middle, L'9');
    EXPECT_EQ(middle.strText, L"192 345");
    EXPECT_EQ(middle.nStart, 2);

    // A letter of a hex field is taken in upper case.
    CMaskEditRules hex;
    hex.m_nRadix = 16;
    hex.m_arrAllowed = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
    STATE h = At(L"ABC", 3);
    EXPECT_EQ(hex.TypeChar(h, L'd'), CMaskEditRules::Changed);
    EXPECT_EQ(h.strText, L"ABCD");
}

TEST(MaskEditRules, RefusedCharactersBeepAndChangeNothing)
{
    CMaskEditRules rules;
    for (wchar_t ch : {L'a', L'Z', L' ', L'-', L'.', L'+', L','}) {
        STATE state = At(L"1 234", 5);
        EXPECT_EQ(rules.TypeChar(state, ch), CMaskEditRules::Beep) << static_cast<char>(ch);
        EXPECT_EQ(state.strText, L"1 234");
        EXPECT_EQ(state.nStart, 5);
    }
}

TEST(MaskEditRules, MaximumLengthStopsTypingSilentlyButASelectionIsReplaced)
{
    const CMaskEditRules three = WithMax(3);
    STATE full = At(L"999", 3);
    EXPECT_EQ(three.TypeChar(full, L'1'), CMaskEditRules::Ignored);
    EXPECT_EQ(full.strText, L"999");
    STATE selected = At(L"999", 1, 2);
    EXPECT_EQ(three.TypeChar(selected, L'5'), CMaskEditRules::Changed);
    EXPECT_EQ(selected.strText, L"959");
    EXPECT_EQ(selected.nStart, 2);

    // 19 digits fill the 25-character field; a 20th is ignored.
    const CMaskEditRules size;
    STATE state;
    for (int i = 0; i < 20; ++i)
        size.TypeChar(state, static_cast<wchar_t>(L'0' + (i + 1) % 10));
    EXPECT_EQ(state.strText, L"1 234 567 890 123 456 789");
}

TEST(MaskEditRules, BackspaceAndDeleteTakeTheGroupBlankWithADigit)
{
    const CMaskEditRules rules;
    struct CASE
    {
        const wchar_t* text;
        int start, end;
        bool bBackspace;
        const wchar_t* expected;
        int caret;
    } cases[] = {
        {L"1 234", 2, 2, true, L"234", 0},       // just after the blank: the digit before it goes
        {L"1 234", 1, 1, false, L"134", 1},      // just before the blank: the digit after it goes
        {L"1 234", 5, 5, true, L"123", 3},
        {L"1 234", 0, 0, true, L"1 234", 0},     // nothing before the caret
        {L"1 234", 5, 5, false, L"1 234", 5},    // nothing after the caret
        {L"1 234 567", 2, 5, true, L"1 567", 2}, // a selection goes whole
        {L"1 234 567", 2, 5, false, L"1 567", 2},
    };
    for (const CASE& c : cases) {
        STATE state = At(c.text, c.start, c.end);
        if (c.bBackspace)
            rules.Backspace(state);
        else
            rules.Delete(state);
        EXPECT_EQ(state.strText, c.expected) << CString(c.text).ToUtf8() << " " << c.start << (c.bBackspace ? " BS" : " DEL");
        EXPECT_EQ(state.nStart, c.caret) << CString(c.text).ToUtf8();
    }
}

TEST(MaskEditRules, PasteKeepsOnlyAcceptedCharactersWithinTheMaximum)
{
    const CMaskEditRules rules;
    STATE empty;
    rules.Paste(empty, L"12-34 56");
    EXPECT_EQ(empty.strText, L"123 456");
    EXPECT_EQ(empty.nStart, 0);
    EXPECT_EQ(empty.nEnd, 0);

    STATE longer;
    rules.Paste(longer, L"123456789012345678901234567890");
    EXPECT_EQ(longer.strText, L"1 234 567 890 123 456 789");

    // Into a selection, which stays selected at the same positions.
    STATE selected = At(L"1 234", 2, 4);
    rules.Paste(selected, L"x9y8");
    EXPECT_EQ(selected.strText, L"1 984");
    EXPECT_EQ(selected.nStart, 2);
    EXPECT_EQ(selected.nEnd, 4);

    // Case is not changed on paste: a lower-case letter of a hex list is dropped.
    CMaskEditRules hex;
    hex.m_nRadix = 16;
    hex.m_arrAllowed = {'0', '1', 'A', 'B'};
    STATE h;
    hex.Paste(h, L"a1bB0");
    EXPECT_EQ(h.strText, L"1B0");

    // The cut counts the blanks of the grouped text: "12 345" cut to three
    // characters keeps "12".
    STATE three;
    WithMax(3).Paste(three, L"12345");
    EXPECT_EQ(three.strText, L"12");
}
