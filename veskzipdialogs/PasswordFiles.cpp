/*
 * Asks what to do after a wrong password, showing the entry's name, size, date and icon above the
 * answer buttons. The constructor does all the work: it copies the question into members, builds
 * the controls from them, and then adapts the button row to the mode before the layout is
 * computed. Each answer button closes the dialog with its own result, so no handler is needed
 * here.
 */
#include "veskzipdialogs/PasswordFiles.h"

#include "veskzipdialogs/DialogIds.h"
#include "veskzipdialogs/ShellIcon.h"

#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Sets the text with SetLabelText, which escapes ampersands. Given to the constructor as a label,
// "a&b" would lose its "&" to a keyboard mnemonic.
wxStaticText* MakeText(wxWindow* parent, int id, const CString& text)
{
    auto* control = new wxStaticText(parent, id, wxString());
    control->SetLabelText(wxString(text.GetString()));
    return control;
}

} // namespace

CPasswordFiles::CPasswordFiles(wxWindow* parent, const PASSWORDFILESQUESTION& question)
    : CEngineDialog(parent, L"Confirm Password"),
      m_strFileName(question.strFileName),
      m_strSize(question.strSize),
      m_strDate(question.strDate),
      m_strPath(question.strPath),
      m_nMode(question.nMode)
{
    // Esc and the close box share the result 2 with the Cancel button, so a caller cannot tell
    // them apart.
    SetEscapeResult(RESULT_CANCEL);
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* body = new wxBoxSizer(wxVERTICAL);
    body->Add(new wxStaticText(this, wxID_ANY, L"Incorrect password for the file"), 0, wxBOTTOM, 8);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // Only the extension of the path counts here, so the entry need not exist on disk. When no
    // icon is found an empty bitmap is used, and the fixed 32 by 32 size still holds the text
    // column in place.
    wxBitmap icon = GetShellExtensionIcon(m_strPath);
    m_icon = new wxStaticBitmap(this, IDC_PWFILES_ICON, icon.IsOk() ? icon : wxBitmap(), wxDefaultPosition,
                                wxSize(32, 32));
    row->Add(m_icon, 0, wxALIGN_TOP | wxRIGHT, 12);
    auto* lines = new wxBoxSizer(wxVERTICAL);
    lines->Add(new wxTextCtrl(this, IDC_PWFILES_FILENAME, wxString(m_strFileName.GetString()), wxDefaultPosition,
                              wxDefaultSize, wxTE_READONLY),
               0, wxEXPAND | wxBOTTOM, 4);
    lines->Add(MakeText(this, IDC_PWFILES_SIZE, m_strSize));
    lines->Add(MakeText(this, IDC_PWFILES_DATE, m_strDate));
    row->Add(lines, 1, wxEXPAND);
    body->Add(row, 0, wxEXPAND);
    body->Add(new wxStaticText(this, wxID_ANY, L"Would you like to enter a new password?"), 0, wxTOP, 8);
    top->Add(body, 1, wxEXPAND | wxALL, 10);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    m_btnYes = AddResultButton(IDC_PWFILES_YES, L"&Yes", RESULT_YES);
    m_btnSkip = AddResultButton(IDC_PWFILES_SKIP, L"&Skip", RESULT_SKIP);
    buttons->Add(m_btnYes, 0, wxLEFT, 6);
    buttons->Add(m_btnSkip, 0, wxLEFT, 6);
    buttons->Add(AddResultButton(IDC_PWFILES_CANCEL, L"&Cancel", RESULT_CANCEL), 0, wxLEFT, 6);
    top->Add(buttons, 0, wxEXPAND | wxALL, 10);

    if (m_nMode == 2) {
        // Yes takes Skip's place and size: Skip leaves the row and Yes slides
        // into the gap next to Cancel.
        m_btnYes->SetMinSize(m_btnSkip->GetBestSize());
        m_btnSkip->Disable();
        // Hiding has to come before FinishLayout: a sizer gives no room to a hidden window, so the
        // layout then closes the gap.
        m_btnSkip->Hide();
    }
    m_btnYes->SetDefault();
    m_btnYes->SetFocus();
    FinishLayout(top);
}
