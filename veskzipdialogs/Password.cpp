/*
 * Lays out the password prompt and hands the typed text back through m_strPassword. The OK handler
 * alone fills that member, just before the dialog closes, so a caller should read it only after
 * ShowModal has returned RESULT_OK.
 */
#include "veskzipdialogs/Password.h"

#include "veskzipdialogs/DialogIds.h"

#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

CPassword::CPassword(wxWindow* parent, const CString& fileName)
    : CEngineDialog(parent, L"Enter Password"), m_strFileName(fileName)
{
    // Esc and the close box must report 2, apart from the 0 of the Cancel button; the base class
    // default, wxID_CANCEL, is none of this dialog's results.
    SetEscapeResult(RESULT_ESC);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* body = new wxBoxSizer(wxVERTICAL);
    body->Add(new wxStaticText(this, wxID_ANY, L"Enter password to decrypt the file"), 0, wxBOTTOM, 4);
    m_editFileName = new wxTextCtrl(this, IDC_PASSWORD_FILENAME, wxString(m_strFileName.GetString()),
                                    wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    body->Add(m_editFileName, 0, wxEXPAND | wxBOTTOM, 8);
    body->Add(new wxStaticText(this, wxID_ANY, L"Password"), 0, wxBOTTOM, 4);
    m_editPassword = new wxTextCtrl(this, IDC_PASSWORD_EDIT, wxString(), wxDefaultPosition, wxDefaultSize,
                                    wxTE_PASSWORD);
    body->Add(m_editPassword, 0, wxEXPAND);
    top->Add(body, 1, wxEXPAND | wxALL, 10);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    auto* ok = new wxButton(this, IDC_PASSWORD_OK, L"&OK");
    // OK is not made with AddResultButton, because the password has to be copied out of the edit
    // before Finish ends the modal loop.
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            m_strPassword = CString(m_editPassword->GetValue().ToStdWstring());
            Finish(RESULT_OK);
        },
        IDC_PASSWORD_OK);
    buttons->Add(ok, 0, wxLEFT, 6);
    buttons->Add(AddResultButton(IDC_PASSWORD_CANCEL, L"&Cancel", RESULT_CANCEL), 0, wxLEFT, 6);
    top->Add(buttons, 0, wxEXPAND | wxALL, 10);

    ok->SetDefault();
    // The read-only name field was created first, so the focus is moved to the password: typing
    // can begin at once, and Enter there reaches OK as the default button.
    m_editPassword->SetFocus();
    FinishLayout(top);
}
