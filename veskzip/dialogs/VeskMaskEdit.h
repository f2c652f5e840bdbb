#pragma once

#include "veskzip/tools/MaskEditRules.h"

#include <vector>
#include <wx/textctrl.h>

// A single-line edit that takes only the listed characters and shows them
// in groups separated by blanks (CMaskEditRules): typing, Backspace, Delete
// and pasting all go through the rules; a refused character beeps. Ctrl+C
// copies the selection with its blanks.
class CVeskMaskEdit : public wxTextCtrl
{
public:
    CVeskMaskEdit(wxWindow* parent, wxWindowID id, long style = 0);
    ~CVeskMaskEdit() override;

    // Set by the owner before the control is used.
    int m_nRadix = 10;
    int m_nMaxLength = 25;
    bool m_bCtrlDown = false;
    std::vector<unsigned> m_arrAllowed = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

    // Pastes the clipboard's text, filtered; nothing without text on it.
    void OnPaste();

private:
    CMaskEditRules Rules() const;
    void Apply(const CMaskEditRules::STATE& state);
    CMaskEditRules::STATE Current() const;
    void OnChar(wxKeyEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
};
