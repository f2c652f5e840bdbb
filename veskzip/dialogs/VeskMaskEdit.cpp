/*
 * Routes every edit of the field through CMaskEditRules. Each handler takes the text and selection
 * with Current, lets a fresh Rules object change that state, and writes it back with Apply. Events
 * handled this way are not skipped, so the native control does not make the same edit a second
 * time.
 */
#include "veskzip/dialogs/VeskMaskEdit.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/utils.h>

CVeskMaskEdit::CVeskMaskEdit(wxWindow* parent, wxWindowID id, long style)
    : wxTextCtrl(parent, id, wxString(), wxDefaultPosition, wxDefaultSize, style)
{
    Bind(wxEVT_CHAR, &CVeskMaskEdit::OnChar, this);
    Bind(wxEVT_KEY_DOWN, &CVeskMaskEdit::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &CVeskMaskEdit::OnKeyUp, this);
    // Ctrl+V, Shift+Insert and the context menu's Paste all arrive here.
    Bind(wxEVT_TEXT_PASTE, [this](wxClipboardTextEvent&) { OnPaste(); });
}

CVeskMaskEdit::~CVeskMaskEdit()
{
    m_arrAllowed.clear();
}

CMaskEditRules CVeskMaskEdit::Rules() const
{
    // Built anew for each edit, so a change of the public settings takes effect at the next key.
    CMaskEditRules rules;
    rules.m_nRadix = m_nRadix;
    rules.m_nMaxLength = m_nMaxLength;
    rules.m_arrAllowed = m_arrAllowed;
    return rules;
}

CMaskEditRules::STATE CVeskMaskEdit::Current() const
{
    CMaskEditRules::STATE state;
    state.strText = CString(GetValue().ToStdWstring());
    long from = 0;
    long to = 0;
    GetSelection(&from, &to);
    // Without a selection both ends are the caret position.
    state.nStart = static_cast<int>(from);
    state.nEnd = static_cast<int>(to);
    return state;
}

void CVeskMaskEdit::Apply(const CMaskEditRules::STATE& state)
{
    // SetValue sends the change notification the owner listens to.
    if (GetValue().ToStdWstring() != state.strText.str())
        SetValue(wxString(state.strText.GetString()));
    // Comes after SetValue, which moves the caret. When the text is unchanged, only the selection
    // is set and no change notification goes out.
    SetSelection(state.nStart, state.nEnd);
    ShowPosition(state.nStart);
}

void CVeskMaskEdit::OnChar(wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    CMaskEditRules::STATE state = Current();
    // Tested before the control keys, because Backspace is code 8 and would be skipped by the test
    // for codes below 32.
    if (code == WXK_BACK) {
        Rules().Backspace(state);
        Apply(state);
        return;
    }
    // Keys without a character, such as the arrows, give WXK_NONE.
    const wxChar ch = event.GetUnicodeKey();
    // Tab, Enter, Esc and the other control keys keep their usual meaning.
    if (ch == WXK_NONE || ch < 32 || ch == WXK_DELETE) {
        event.Skip();
        return;
    }
    switch (Rules().TypeChar(state, static_cast<wchar_t>(ch))) {
    case CMaskEditRules::Changed:
        Apply(state);
        break;
    case CMaskEditRules::Beep:
        wxBell();
        break;
    case CMaskEditRules::Ignored:
        break;
    }
}

void CVeskMaskEdit::OnKeyDown(wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    if (code == WXK_DELETE || code == WXK_NUMPAD_DELETE) {
        CMaskEditRules::STATE state = Current();
        Rules().Delete(state);
        Apply(state);
        return;
    }
    if (code == WXK_CONTROL || code == WXK_RAW_CONTROL)
        m_bCtrlDown = true;
    const bool bCtrl = m_bCtrlDown || event.RawControlDown();
    // Key-down events report letters in upper case, so 'C' matches with or without Shift.
    if (bCtrl && code == 'C') {
        Copy();
        return;
    }
    if (bCtrl && code == 'V') {
        // Returning without Skip keeps the native paste from following this one.
        OnPaste();
        return;
    }
    event.Skip();
}

void CVeskMaskEdit::OnKeyUp(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_CONTROL || event.GetKeyCode() == WXK_RAW_CONTROL)
        m_bCtrlDown = false;
    event.Skip();
}

void CVeskMaskEdit::OnPaste()
{
    wxTextDataObject data;
    {
        // The inner block closes the clipboard before Apply runs the owner's change handlers; the
        // text is already in data. If the clipboard cannot be opened or holds no text, the field
        // stays as it is.
        wxClipboardLocker lock;
        if (!lock || !wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || !wxTheClipboard->GetData(data))
            return;
    }
    CMaskEditRules::STATE state = Current();
    Rules().Paste(state, CString(data.GetText().ToStdWstring()));
    Apply(state);
}
