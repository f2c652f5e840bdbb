/*
 * Lets the user type or browse for a destination folder. DoModal fills the edit from m_strFolder,
 * runs the dialog and copies the text back only after OK, so a cancelled run leaves the member as
 * it was. The controls are built once in the constructor, and a derived class that passes a label
 * gets a check box whose state it must load and read itself.
 */
#include "veskzipext/ExtractTo.h"

#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

CExtractTo::CExtractTo() : CExtractTo(wxString(), wxID_ANY) {}

CExtractTo::CExtractTo(const wxString& optionLabel, int optionId) : CEngineDialog(GetFrontWindow(), wxS("Extract"))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, wxS("Folder")), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_editFolder = new wxTextCtrl(this, IDC_FOLDER, wxString(), wxDefaultPosition, wxSize(360, -1));
    row->Add(m_editFolder, 1, wxALIGN_CENTER_VERTICAL);
    auto* browse = new wxButton(this, IDC_BROWSE, wxS("Browse..."));
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, IDC_BROWSE);
    row->Add(browse, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 6);
    top->Add(row, 0, wxEXPAND | wxALL, 10);
    // Without a label m_checkOption stays null, so a derived class may use it only if it passed
    // one.
    if (!optionLabel.IsEmpty()) {
        m_checkOption = new wxCheckBox(this, optionId, optionLabel);
        top->Add(m_checkOption, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    }
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    wxButton* ok = AddResultButton(wxID_OK, wxS("OK"), wxID_OK);
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(AddResultButton(wxID_CANCEL, wxS("Cancel"), 0));
    top->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    ok->SetDefault();
    // Esc and the close box give the same 0 as the Cancel button, which DoModal returns for
    // anything but OK.
    SetEscapeResult(0);
    FinishLayout(top);
}

int CExtractTo::DoModal()
{
    m_editFolder->ChangeValue(wxString(m_strFolder.GetString()));
    m_editFolder->Enable(m_bFolderEditable);
    const int result = ShowModal();
    if (result == wxID_OK) {
        // The text is taken exactly as typed: it is not trimmed, and nothing here checks that the
        // folder exists.
        m_strFolder = CString(m_editFolder->GetValue().wc_str());
        return wxID_OK;
    }
    return 0;
}

void CExtractTo::OnBrowse()
{
    BrowseFolder(this, m_editFolder);
}

void CExtractTo::BrowseFolder(wxWindow* owner, wxTextCtrl* edit)
{
    const wxString current = edit->GetValue();
    const int slash = current.Find(wxS('/'), true);
    // The search runs from the end, so "/home/u/out" has its slash at 7 and the browser starts in
    // "/home/u". A slash at 0, as in "/out", or no slash at all (-1) leaves the text whole, since
    // cutting there would give an empty start folder or make no sense.
    const wxString start = slash > 0 ? current.Left(static_cast<size_t>(slash)) : current;
    wxDirDialog browser(owner, wxS("Folder for Extraction"), start, wxDD_DEFAULT_STYLE);
    if (browser.ShowModal() == wxID_OK)
        edit->ChangeValue(browser.GetPath());
}
