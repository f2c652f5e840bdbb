/*
 * Edits which commands the frame's tool bars show, their order and their text labels. Row n of the
 * check list stands for arrTools[n] of the chosen tool bar, and the handlers rely on that match. A
 * change is made on a copy of the tool bar's state and handed to Apply; the dialog keeps no state
 * of its own. FillCommands reads the state back into the controls after another tool bar is
 * chosen, a command is moved or the defaults are restored.
 */
#include "veskzip/dialogs/Customize.h"

#include "veskzip/common/HelpTopics.h"
#include "veskzip/common/CustomToolBar.h"

#include <algorithm>
#include <utility>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

// The tool bars are held by plain pointer, so they must live as long as this window can be used.
// Their captions are added in vector order, which makes an index in the choice an index into
// m_arrToolBars.
CCustomize::CCustomize(wxWindow* frame, std::vector<CCustomToolBar*> toolBars)
    : wxDialog(frame, wxID_ANY, wxS("Customize"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_arrToolBars(std::move(toolBars))
{
    BindHelpKey(this, [] { return HELPTOPIC{L"index.html", L"customize"}; });
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* choiceRow = new wxBoxSizer(wxHORIZONTAL);
    choiceRow->Add(new wxStaticText(this, wxID_ANY, wxS("&Tool bar:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    m_wndToolBars = new wxChoice(this, IDC_TOOLBARS);
    for (const CCustomToolBar* toolBar : m_arrToolBars)
        m_wndToolBars->Append(toolBar->GetCaption());
    choiceRow->Add(m_wndToolBars, 1, wxALIGN_CENTER_VERTICAL);
    top->Add(choiceRow, 0, wxEXPAND | wxALL, 8);

    auto* listRow = new wxBoxSizer(wxHORIZONTAL);
    m_wndCommands = new wxCheckListBox(this, IDC_COMMANDS, wxDefaultPosition, wxSize(220, 180));
    listRow->Add(m_wndCommands, 1, wxEXPAND | wxRIGHT, 6);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    m_buttonUp = new wxButton(this, IDC_UP, wxS("&Up"));
    m_buttonDown = new wxButton(this, IDC_DOWN, wxS("&Down"));
    m_buttonReset = new wxButton(this, IDC_RESET, wxS("&Reset"));
    buttons->Add(m_buttonUp, 0, wxEXPAND | wxBOTTOM, 4);
    buttons->Add(m_buttonDown, 0, wxEXPAND | wxBOTTOM, 12);
    buttons->Add(m_buttonReset, 0, wxEXPAND);
    listRow->Add(buttons, 0);
    top->Add(listRow, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);

    m_wndTextLabels = new wxCheckBox(this, IDC_TEXT_LABELS, wxS("Show text &labels"));
    top->Add(m_wndTextLabels, 0, wxALL, 8);
    m_wndNote = new wxStaticText(this, wxID_ANY, wxEmptyString);
    top->Add(m_wndNote, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    auto* close = new wxButton(this, wxID_CLOSE, wxS("Close"));
    top->Add(close, 0, wxALIGN_RIGHT | wxALL, 8);
    // Esc then acts as the Close button, whose handler leads to the close event and so to Hide.
    SetEscapeId(wxID_CLOSE);
    SetSizerAndFit(top);

    m_wndToolBars->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { FillCommands(); });
    m_wndCommands->Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent& event) { OnCheck(event.GetInt()); });
    m_wndCommands->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateButtons(); });
    m_buttonUp->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMove(true); });
    m_buttonDown->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMove(false); });
    m_buttonReset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReset(); });
    m_wndTextLabels->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnTextLabels(); });
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    // The window is kept and shown again by the frame.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Hide(); });

    // Null is in no list, so this picks the first tool bar. It comes last because it fills
    // controls that must exist by now.
    SelectToolBar(nullptr);
}

void CCustomize::SelectToolBar(const CCustomToolBar* toolBar)
{
    auto it = std::find(m_arrToolBars.begin(), m_arrToolBars.end(), toolBar);
    const int index = it == m_arrToolBars.end() ? 0 : static_cast<int>(it - m_arrToolBars.begin());
    // Without tool bars the choice is empty and nothing can be selected.
    if (index < static_cast<int>(m_wndToolBars->GetCount()))
        m_wndToolBars->SetSelection(index);
    // SetSelection sends no choice event, so the list has to be filled here.
    FillCommands();
}

CCustomToolBar* CCustomize::GetSelectedToolBar() const
{
    const int index = m_wndToolBars->GetSelection();
    // With no selection the index is -1 and the result is null, which the callers test for.
    return index >= 0 && index < static_cast<int>(m_arrToolBars.size()) ? m_arrToolBars[index] : nullptr;
}

void CCustomize::FillCommands()
{
    m_wndNote->SetLabel(wxEmptyString);
    // Clear loses the selection, so its row number is kept and set again below. After a change of
    // tool bar it is the same row number, not the same command.
    const int selected = m_wndCommands->GetSelection();
    m_wndCommands->Clear();
    if (CCustomToolBar* toolBar = GetSelectedToolBar()) {
        for (const auto& tool : toolBar->GetState().arrTools) {
            const int index = m_wndCommands->Append(toolBar->GetToolLabel(tool.nId));
            m_wndCommands->Check(index, tool.bShown);
        }
        m_wndTextLabels->SetValue(toolBar->GetState().bTextLabels);
    }
    // A shorter list may no longer have that row; then nothing is selected.
    if (selected != wxNOT_FOUND && selected < static_cast<int>(m_wndCommands->GetCount()))
        m_wndCommands->SetSelection(selected);
    UpdateButtons();
}

void CCustomize::UpdateButtons()
{
    const int selected = m_wndCommands->GetSelection();
    // False for row 0 and also for -1, no selection.
    m_buttonUp->Enable(selected > 0);
    // Of five rows the last is 4, and 4 + 1 < 5 fails, so Down is off there.
    m_buttonDown->Enable(selected != wxNOT_FOUND && selected + 1 < static_cast<int>(m_wndCommands->GetCount()));
    m_buttonReset->Enable(GetSelectedToolBar() != nullptr);
}

void CCustomize::OnCheck(int nIndex)
{
    CCustomToolBar* toolBar = GetSelectedToolBar();
    if (!toolBar || nIndex < 0 || nIndex >= static_cast<int>(toolBar->GetState().arrTools.size()))
        return;
    TOOLBARSTATE state = toolBar->GetState();
    // The box has already changed when the event arrives, so this reads the new value.
    state.arrTools[nIndex].bShown = m_wndCommands->IsChecked(nIndex);
    // Refused when it would leave no command showing. Only the copy was changed by then, so
    // checking the box again is enough to undo it.
    if (!ShowsAnyTool(state)) {
        m_wndCommands->Check(nIndex, true);
        m_wndNote->SetLabel(wxS("A tool bar keeps at least one command."));
        wxBell();
        return;
    }
    m_wndNote->SetLabel(wxEmptyString);
    toolBar->Apply(state);
}

void CCustomize::OnMove(bool bUp)
{
    CCustomToolBar* toolBar = GetSelectedToolBar();
    const int from = m_wndCommands->GetSelection();
    const int to = bUp ? from - 1 : from + 1;
    // Without a selection from is -1 and Down would give 0, a valid row, so from is tested as well
    // as to.
    if (!toolBar || from == wxNOT_FOUND || to < 0 || to >= static_cast<int>(toolBar->GetState().arrTools.size()))
        return;
    TOOLBARSTATE state = toolBar->GetState();
    // The whole entry moves, so a command takes its shown or hidden mark along.
    std::swap(state.arrTools[from], state.arrTools[to]);
    toolBar->Apply(state);
    // Selected before the refill, which keeps the row number: the selection follows the moved
    // command, and pressing again moves it further.
    m_wndCommands->SetSelection(to);
    FillCommands();
}

void CCustomize::OnReset()
{
    if (CCustomToolBar* toolBar = GetSelectedToolBar()) {
        toolBar->Apply(toolBar->GetDefaultState());
        // Also sets the text label box back, since it is filled from the same state.
        FillCommands();
    }
}

void CCustomize::OnTextLabels()
{
    if (CCustomToolBar* toolBar = GetSelectedToolBar()) {
        TOOLBARSTATE state = toolBar->GetState();
        state.bTextLabels = m_wndTextLabels->GetValue();
        // The list doesn't depend on the labels, so no refill is needed.
        toolBar->Apply(state);
    }
}
