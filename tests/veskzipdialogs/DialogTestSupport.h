#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>

// The text a control shows: a static text's label (mnemonics not applied),
// an edit's value, a button's label.
inline std::wstring TextOf(wxWindow* parent, int id)
{
    wxWindow* control = parent->FindWindow(id);
    if (auto* text = dynamic_cast<wxStaticText*>(control))
        return text->GetLabelText().ToStdWstring();
    if (auto* edit = dynamic_cast<wxTextCtrl*>(control))
        return edit->GetValue().ToStdWstring();
    if (auto* button = dynamic_cast<wxButton*>(control))
        return button->GetLabel().ToStdWstring();
    return L"<no control " + std::to_wstring(id) + L">";
}

// True when some static text of the dialog shows exactly the text.
inline bool ShowsText(wxWindow* parent, const wxString& wanted)
{
    for (wxWindow* child : parent->GetChildren()) {
        auto* text = dynamic_cast<wxStaticText*>(child);
        if (text && text->GetLabelText() == wanted)
            return true;
    }
    return false;
}

// A key as it reaches the dialog before its controls.
inline void PressKey(wxDialog& dialog, int keyCode)
{
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = keyCode;
    key.SetEventObject(&dialog);
    dialog.GetEventHandler()->ProcessEvent(key);
}

// A wxTEST_DIALOG expectation for a dialog of type T: runs inspect on the
// dialog (which may press its buttons) and answers with the result; with a
// negative result, the dialog's own return code after inspect.
template <class T>
class CAnswer : public wxExpectModalBase<T, CAnswer<T>>
{
public:
    explicit CAnswer(int result, std::function<void(T*)> inspect = {})
        : m_nResult(result), m_inspect(std::move(inspect))
    {
    }

protected:
    int OnInvoked(T* dialog) const override
    {
        if (m_inspect)
            m_inspect(dialog);
        return m_nResult >= 0 ? m_nResult : dialog->GetReturnCode();
    }

private:
    int m_nResult;
    std::function<void(T*)> m_inspect;
};
