#pragma once

#include <vector>
#include <wx/dialog.h>

class CCustomToolBar;
class wxButton;
class wxCheckBox;
class wxCheckListBox;
class wxChoice;
class wxStaticText;

// "Customize": a modeless window of the frame over its tool bars. Per tool
// bar, a check list of its commands (checked ones show, in the list's
// order), Up, Down, "Reset" and "Show text labels"; every change applies to
// the tool bar at once and is kept in the profile.
class CCustomize : public wxDialog
{
public:
    CCustomize(wxWindow* frame, std::vector<CCustomToolBar*> toolBars);

    // Shows the tool bar's commands (the first tool bar for one not listed).
    void SelectToolBar(const CCustomToolBar* toolBar);
    CCustomToolBar* GetSelectedToolBar() const;

    wxChoice* m_wndToolBars = nullptr;
    wxCheckListBox* m_wndCommands = nullptr;
    wxButton* m_buttonUp = nullptr;
    wxButton* m_buttonDown = nullptr;
    wxButton* m_buttonReset = nullptr;
    wxCheckBox* m_wndTextLabels = nullptr;
    // Says why the last change was refused; empty otherwise.
    wxStaticText* m_wndNote = nullptr;

    enum
    {
        IDC_TOOLBARS = 1001,
        IDC_COMMANDS,
        IDC_UP,
        IDC_DOWN,
        IDC_RESET,
        IDC_TEXT_LABELS,
    };

private:
    void FillCommands();
    void OnCheck(int nIndex);
    void OnMove(bool bUp);
    void OnReset();
    void OnTextLabels();
    void UpdateButtons();

    std::vector<CCustomToolBar*> m_arrToolBars;
};
