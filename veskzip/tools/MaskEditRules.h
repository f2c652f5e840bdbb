#pragma once

#include "platform/CString.h"

#include <vector>

// The editing rules of the grouped number edit, on its text and selection
// alone, so that they hold without a window: the text is kept in groups
// separated by blanks, counted from the right (three characters, four for
// radix 16), limited to a maximum length (blanks included) and to a list
// of accepted characters.
class CMaskEditRules
{
public:
    // The control's text and selection (start == end: a caret).
    struct STATE
    {
        CString strText;
        int nStart = 0;
        int nEnd = 0;
    };
    // What a keystroke did.
    enum RESULT { Changed, Ignored, Beep };

    int m_nRadix = 10;
    int m_nMaxLength = 25;
    std::vector<unsigned> m_arrAllowed = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

    // Removes every blank and inserts one before each group from the right.
    CString Group(const CString& text) const;
    // A typed character: an accepted one replaces the selection (nothing
    // happens, silently, at the maximum length with nothing selected);
    // any other character beeps and changes nothing.
    RESULT TypeChar(STATE& state, wchar_t ch) const;
    // Backspace and the Delete key: without a selection they remove the
    // character before (after) the caret, and the group blank next to it.
    RESULT Backspace(STATE& state) const;
    RESULT Delete(STATE& state) const;
    // Pasted text: only its accepted characters replace the selection; the
    // result is cut to the maximum length and the old selection stays.
    RESULT Paste(STATE& state, const CString& clipboard) const;

private:
    bool IsAllowed(wchar_t ch, bool bUpperCase) const;
    void DeleteSelection(STATE& state) const;
};
