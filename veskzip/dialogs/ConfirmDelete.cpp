#include "veskzip/dialogs/ConfirmDelete.h"

#include "veskzip/common/HelpTopics.h"
#include "veskzip/dialogs/ConfirmReplace.h"

#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

CConfirmDelete::CConfirmDelete() : CEngineDialog(nullptr, wxS("Confirm File Delete"))
{
    SetEscapeResult(2);
}

void CConfirmDelete::OnInitDialog()
{
    if (!m_strCaption.IsEmpty())
        SetTitle(wxString(m_strCaption.GetString()));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, 1005, wxControl::EscapeMnemonics(wxString(m_strQuestion.GetString()))), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    top->Add(new wxStaticText(this, 1006, wxControl::EscapeMnemonics(wxString(m_strName.GetString()))), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    wxBitmap icon = browsers::CConfirmReplace::GetIconForPath(m_strIconPath, m_nIconMode);
    row->Add(new wxStaticBitmap(this, 1017, icon.IsOk() ? icon : wxBitmap(32, 32)), 0, wxRIGHT, 10);
    auto* lines = new wxBoxSizer(wxVERTICAL);
    lines->Add(new wxStaticText(this, 1018, wxControl::EscapeMnemonics(wxString(m_strDetail1.GetString()))));
    lines->Add(new wxStaticText(this, 1019, wxControl::EscapeMnemonics(wxString(m_strDetail2.GetString()))));
    row->Add(lines, 1);
    top->Add(row, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(AddResultButton(1020, wxS("&Yes"), 1), 0, wxRIGHT, 5);
    buttons->Add(AddResultButton(1021, wxS("&No"), 2));
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    FinishLayout(top);
    static const int kHelpContexts[] = {516, 517, 512, 513};
    if (m_nHelpKind >= 1 && m_nHelpKind <= 4) {
        m_nHelpContext = kHelpContexts[m_nHelpKind - 1];
        BindHelpKey(this, [] { return HELPTOPIC{L"dialogs.html", L"confirm-delete"}; });
    }
}

int CConfirmDelete::DoModal()
{
    OnInitDialog();
    return ShowModal();
}
