/*
 * Asks for a file mask and lets the user confirm only while there is one. Typing runs
 * OnMaskChanged and the button runs OnFind; both read the edit through TrimmedFirstLine, so the
 * text that enables the button is also the text that is returned. DoModal clears the edit and the
 * result first, so one object can be shown repeatedly.
 */
#include "veskzipext/FindFiles.h"

#include "veskzip/common/HelpTopics.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

CFindFiles::CFindFiles() : CEngineDialog(GetFrontWindow(), wxS("Find Files in Archives"))
{
    BindHelpKey(this, [] { return HELPTOPIC{L"helper.html", L"find"}; });
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, wxS("Mask for files")), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    m_editMask = new wxTextCtrl(this, IDC_MASK, wxString(), wxDefaultPosition, wxSize(300, -1));
    m_editMask->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnMaskChanged(); });
    top->Add(m_editMask, 0, wxEXPAND | wxALL, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_buttonFind = new wxButton(this, IDC_FIND, wxS("&Find"));
    m_buttonFind->SetDefault();
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnFind(); }, IDC_FIND);
    buttons->Add(m_buttonFind, 0, wxRIGHT, 6);
    buttons->Add(AddResultButton(IDC_CANCEL, wxS("Cancel"), wxID_CANCEL));
    top->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    FinishLayout(top);
}

int CFindFiles::DoModal()
{
    m_strMask.Empty();
    m_editMask->ChangeValue(wxString());
    // ChangeValue sends no text event, so OnMaskChanged does not run and the button must be
    // disabled here to match the empty edit.
    m_buttonFind->Disable();
    m_editMask->SetFocus();
    return ShowModal() == wxID_OK ? wxID_OK : wxID_CANCEL;
}

CString CFindFiles::TrimmedFirstLine() const
{
    CString text(m_editMask->GetLineText(0).ToStdWstring());
    // "  *.txt " becomes "*.txt", and a line of blanks becomes empty, which keeps the button
    // disabled.
    text.Trim();
    return text;
}

void CFindFiles::OnMaskChanged()
{
    m_buttonFind->Enable(!TrimmedFirstLine().IsEmpty());
}

void CFindFiles::OnFind()
{
    // Stored before Finish, because the caller reads it once the modal loop ends; after a cancel
    // it is still empty from DoModal.
    m_strMask = TrimmedFirstLine();
    Finish(wxID_OK);
}
