/*
 * Builds a password prompt and hands the typed text back through m_strPassword. The constructor
 * makes the whole window: an optional path line, the password field, then OK and Cancel. OK copies
 * the field before it ends the dialog, while Cancel, Esc and the close box end it with
 * RESULT_CANCEL and copy nothing.
 */
#include "veskzipdialogs/ArchivePassword.h"

#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

CArchivePassword::CArchivePassword(wxWindow* parent, const CString& archivePath)
    : CEngineDialog(parent, L"Enter Password")
{
    SetEscapeResult(RESULT_CANCEL);
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Without a path the line is left out and m_textArchive stays null, so test it before use.
    if (!archivePath.IsEmpty()) {
        // A long path is shortened in its middle: the name stays whole.
        m_textArchive = new wxStaticText(this, wxID_ANY, wxControl::EscapeMnemonics(wxString(archivePath.GetString())),
                                         wxDefaultPosition,
                                         ConvertDialogToPixels(wxSize(230, -1)),
                                         wxST_ELLIPSIZE_MIDDLE | wxST_NO_AUTORESIZE);
        m_textArchive->SetToolTip(wxString(archivePath.GetString()));
        top->Add(m_textArchive, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    }
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* label = new wxStaticText(this, wxID_ANY, L"Password", wxDefaultPosition,
                                   ConvertDialogToPixels(wxSize(60, -1)), wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, ConvertDialogToPixels(wxSize(10, 0)).GetWidth());
    m_editPassword = new wxTextCtrl(this, IDC_ARCHIVEPASSWORD_EDIT, wxString(), wxDefaultPosition,
                                    ConvertDialogToPixels(wxSize(160, -1)), wxTE_PASSWORD);
    row->Add(m_editPassword, 1, wxALIGN_CENTER_VERTICAL);
    top->Add(row, 0, wxEXPAND | wxALL, 10);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    auto* ok = new wxButton(this, IDC_ARCHIVEPASSWORD_OK, L"OK");
    // OK has its own handler because AddResultButton only finishes with a result. The text must be
    // stored before Finish; an empty field is accepted too.
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            m_strPassword = CString(m_editPassword->GetValue().ToStdWstring());
            Finish(RESULT_OK);
        },
        IDC_ARCHIVEPASSWORD_OK);
    buttons->Add(ok, 0, wxLEFT, 6);
    buttons->Add(AddResultButton(IDC_ARCHIVEPASSWORD_CANCEL, L"Cancel", RESULT_CANCEL), 0, wxLEFT, 6);
    top->Add(buttons, 0, wxEXPAND | wxALL, 10);

    // The focus starts in the field, which is no button, so Enter there falls to this default
    // button.
    ok->SetDefault();
    m_editPassword->SetFocus();
    FinishLayout(top);
}
