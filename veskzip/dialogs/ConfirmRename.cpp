/*
 * Asks whether a file should be renamed, showing the old name, an icon with two detail lines, and
 * the new name. DoModal creates the controls from the members and then runs the dialog, so the
 * members must be filled first. Since each call creates them anew, one object serves one showing.
 */
#include "veskzip/dialogs/ConfirmRename.h"

#include "veskzip/dialogs/ConfirmReplace.h"

#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

CConfirmRename::CConfirmRename() : CEngineDialog(nullptr, wxS("Confirm File Rename"))
{
    // Esc counts as No.
    SetEscapeResult(2);
}

void CConfirmRename::OnInitDialog()
{
    // With an empty caption the title from the constructor stays.
    if (!m_strCaption.IsEmpty())
        SetTitle(wxString(m_strCaption.GetString()));
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Names may hold ampersands, which a label takes as mnemonics: "a&b" is passed as "a&&b" and
    // shows as "a&b".
    top->Add(new wxStaticText(this, 1005, wxControl::EscapeMnemonics(wxString(m_strQuestion.GetString()))), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(new wxStaticText(this, 1015, wxControl::EscapeMnemonics(wxString(m_strOldName.GetString()))), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    wxBitmap icon = browsers::CConfirmReplace::GetIconForPath(m_strIconPath, m_nIconMode);
    // Without a valid icon a blank one of the same size keeps the detail lines in place.
    row->Add(new wxStaticBitmap(this, 1014, icon.IsOk() ? icon : wxBitmap(32, 32)), 0, wxRIGHT, 10);
    auto* lines = new wxBoxSizer(wxVERTICAL);
    lines->Add(new wxStaticText(this, 1007, wxControl::EscapeMnemonics(wxString(m_strDetail1.GetString()))));
    lines->Add(new wxStaticText(this, 1008, wxControl::EscapeMnemonics(wxString(m_strDetail2.GetString()))));
    row->Add(lines, 1);
    top->Add(row, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(new wxStaticText(this, 1016, wxControl::EscapeMnemonics(wxString(m_strNewName.GetString()))), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(AddResultButton(1011, wxS("&Yes"), 1), 0, wxRIGHT, 5);
    buttons->Add(AddResultButton(1012, wxS("&No"), 2));
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    FinishLayout(top);
}

int CConfirmRename::DoModal()
{
    OnInitDialog();
    return ShowModal();
}
