/*
 * Asks whether a file should be deleted, with an icon and two detail lines under its name. DoModal
 * first runs OnInitDialog, which makes the controls if there are none yet and then copies the
 * members into them, so one object can be shown again with new texts. The members must be set
 * before each DoModal.
 */
#include "veskzip/dialogs/ConfirmDelete.h"

#include "veskzip/common/HelpTopics.h"
#include "veskzip/dialogs/ConfirmReplace.h"

#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

CConfirmDelete::CConfirmDelete() : CEngineDialog(nullptr, wxS("Confirm File Delete"))
{
    // Esc gives the same result as the No button.
    SetEscapeResult(2);
}

void CConfirmDelete::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_pQuestion = new wxStaticText(this, 1005, wxString());
    top->Add(m_pQuestion, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    m_pName = new wxStaticText(this, 1006, wxString());
    top->Add(m_pName, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // A blank bitmap holds the place until OnInitDialog sets the real icon.
    m_pIcon = new wxStaticBitmap(this, 1017, wxBitmap(32, 32));
    row->Add(m_pIcon, 0, wxRIGHT, 10);
    auto* lines = new wxBoxSizer(wxVERTICAL);
    m_pDetail1 = new wxStaticText(this, 1018, wxString());
    lines->Add(m_pDetail1);
    m_pDetail2 = new wxStaticText(this, 1019, wxString());
    lines->Add(m_pDetail2);
    row->Add(lines, 1);
    top->Add(row, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(AddResultButton(1020, wxS("&Yes"), 1), 0, wxRIGHT, 5);
    buttons->Add(AddResultButton(1021, wxS("&No"), 2));
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizer(top);
    // Every help kind has the same section; without one F1 does nothing.
    BindHelpKey(this, [] { return HELPTOPIC{L"dialogs.html", L"confirm-delete"}; }, [this] {
        // Read through this and not from a copy, since the key is bound once while the kind may
        // differ at the next showing.
        return m_nHelpKind >= 1 && m_nHelpKind <= 4;
    });
}

void CConfirmDelete::OnInitDialog()
{
    // A null m_pQuestion means that the controls aren't made yet.
    if (!m_pQuestion)
        CreateControls();
    // The default is set again here, or an empty caption would leave the title of the showing
    // before.
    SetTitle(m_strCaption.IsEmpty() ? wxS("Confirm File Delete") : wxString(m_strCaption.GetString()));
    // SetLabelText shows an ampersand as it is, where SetLabel would take it for a mnemonic.
    m_pQuestion->SetLabelText(wxString(m_strQuestion.GetString()));
    m_pName->SetLabelText(wxString(m_strName.GetString()));
    m_pDetail1->SetLabelText(wxString(m_strDetail1.GetString()));
    m_pDetail2->SetLabelText(wxString(m_strDetail2.GetString()));
    wxBitmap icon = browsers::CConfirmReplace::GetIconForPath(m_strIconPath, m_nIconMode);
    m_pIcon->SetBitmap(icon.IsOk() ? icon : wxBitmap(32, 32));
    FinishLayout(GetSizer());
    static const int kHelpContexts[] = {516, 517, 512, 513};
    // Kind 3 takes index 2 and gives 512; kinds 0 and 5 are out of range and give 0.
    m_nHelpContext = m_nHelpKind >= 1 && m_nHelpKind <= 4 ? kHelpContexts[m_nHelpKind - 1] : 0;
}

int CConfirmDelete::DoModal()
{
    OnInitDialog();
    return ShowModal();
}
