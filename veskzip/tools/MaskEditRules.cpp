/*
 * Works out the new text and caret of a grouped number field for typing, erasing and pasting. Each
 * edit settles the range to replace, cuts it with DeleteSelection, inserts any new characters and
 * has Group set the blanks anew. Regrouping can change the length, so the caret is limited to the
 * new text afterwards.
 */
#include "veskzip/tools/MaskEditRules.h"

#include <algorithm>
#include <cwctype>

CString CMaskEditRules::Group(const CString& text) const
{
    CString digits(text);
    digits.Remove(L' ');
    const int group = m_nRadix == 16 ? 4 : 3;
    // Going from the right keeps the positions still to come valid: 1234567 becomes 1234 567, then
    // 1 234 567. Stopping at 0 avoids a leading blank for 123456.
    for (int p = digits.GetLength() - group; p > 0; p -= group)
        digits.Insert(p, L' ');
    return digits;
}

// With bUpperCase only the list entry is raised, so the caller must pass ch in upper case already.
// Paste compares exactly, so case matters there.
bool CMaskEditRules::IsAllowed(wchar_t ch, bool bUpperCase) const
{
    return std::any_of(m_arrAllowed.begin(), m_arrAllowed.end(), [&](unsigned allowed) {
        const wchar_t a = static_cast<wchar_t>(allowed);
        return bUpperCase ? static_cast<wchar_t>(std::towupper(a)) == ch : a == ch;
    });
}

void CMaskEditRules::DeleteSelection(STATE& state) const
{
    const int length = state.strText.GetLength();
    state.nStart = std::clamp(state.nStart, 0, length);
    // An end before the start is raised to it, so nothing is removed.
    state.nEnd = std::clamp(state.nEnd, state.nStart, length);
    state.strText.Delete(state.nStart, state.nEnd - state.nStart);
    state.nEnd = state.nStart;
}

CMaskEditRules::RESULT CMaskEditRules::TypeChar(STATE& state, wchar_t ch) const
{
    const wchar_t c = static_cast<wchar_t>(std::towupper(ch));
    if (!IsAllowed(c, true))
        return Beep;
    const int before = state.strText.GetLength();
    if (before >= m_nMaxLength && state.nStart == state.nEnd)
        return Ignored;
    DeleteSelection(state);
    state.strText.Insert(state.nStart, c);
    ++state.nStart;
    // Typing 4 after 123 gives 1234, then 1 234: the length goes from 3 to 5 and the caret from 3
    // to 5.
    state.strText = Group(state.strText);
    // A new group blank in front of the caret moves it on.
    if (state.strText.GetLength() > before + 1)
        ++state.nStart;
    state.nStart = std::min(state.nStart, state.strText.GetLength());
    state.nEnd = state.nStart;
    return Changed;
}

CMaskEditRules::RESULT CMaskEditRules::Backspace(STATE& state) const
{
    if (state.nStart == state.nEnd && state.nStart > 0) {
        --state.nStart;
        // The digit before a group blank goes with it.
        if (state.strText.GetAt(state.nStart) == L' ' && state.nStart > 0)
            --state.nStart;
    }
    DeleteSelection(state);
    state.strText = Group(state.strText);
    // Erasing the 4 of 1 234 leaves 123, so a caret at 4 comes back to 3.
    state.nStart = std::min(state.nStart, state.strText.GetLength());
    state.nEnd = state.nStart;
    return Changed;
}

CMaskEditRules::RESULT CMaskEditRules::Delete(STATE& state) const
{
    const int length = state.strText.GetLength();
    // In 1 234 with the caret at 1, the range grows to cover the blank and the 2, leaving 134.
    if (state.nStart == state.nEnd && state.nEnd < length) {
        ++state.nEnd;
        // A group blank goes with the digit after it.
        if (state.strText.GetAt(state.nStart) == L' ' && state.nEnd < length)
            ++state.nEnd;
    }
    DeleteSelection(state);
    state.strText = Group(state.strText);
    state.nStart = std::min(state.nStart, state.strText.GetLength());
    state.nEnd = state.nStart;
    return Changed;
}

CMaskEditRules::RESULT CMaskEditRules::Paste(STATE& state, const CString& clipboard) const
{
    CString kept;
    for (int i = 0; i < clipboard.GetLength(); ++i)
        if (IsAllowed(clipboard[i], false))
            kept += clipboard[i];
    // Saved first because DeleteSelection collapses the selection.
    const int start = state.nStart;
    const int end = state.nEnd;
    DeleteSelection(state);
    state.strText.Insert(state.nStart, kept.GetString());
    // The cut can leave a shorter first group: group once more.
    state.strText = Group(Group(state.strText).Left(std::max(m_nMaxLength, 0)));
    const int length = state.strText.GetLength();
    state.nStart = std::clamp(start, 0, length);
    state.nEnd = std::clamp(end, state.nStart, length);
    return Changed;
}
