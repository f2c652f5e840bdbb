/*
 * Lays out the question window that the replace and update dialogs share. A derived constructor
 * passes its caption to the base, gathers its texts and then calls Build, which stacks the
 * message, the name and the two file rows above the four buttons. Each button ends the dialog with
 * its own result through AddResultButton.
 */
#include "veskzipdialogs/ConfirmFileDialog.h"

#include "veskzipdialogs/DialogIds.h"

#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

namespace {

constexpr int kIconSize = 32;

// The control starts empty and gets its text through SetLabelText, which shows an "&" as it is;
// the constructor's label argument would take it as a mnemonic mark.
wxStaticText* AddText(wxWindow* parent, wxSizer* sizer, int id, const CString& text, int flags = 0,
                      int border = 0)
{
    auto* control = new wxStaticText(parent, id, wxString());
    control->SetLabelText(wxString(text.GetString())); // names may hold "&"
    sizer->Add(control, 0, flags, border);
    return control;
}

// An icon that could not be loaded becomes an empty bitmap of the same fixed size, so the size and
// date lines keep their place. The bitmap control is returned for the caller to keep.
wxStaticBitmap* AddFileRow(wxWindow* parent, wxSizer* sizer, int iconId, const wxBitmap& icon, int sizeId,
                           const CString& size, int dateId, const CString& date)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* bitmap = new wxStaticBitmap(parent, iconId, icon.IsOk() ? icon : wxBitmap(), wxDefaultPosition,
                                      wxSize(kIconSize, kIconSize));
    row->Add(bitmap, 0, wxALIGN_TOP | wxRIGHT, 12);
    auto* lines = new wxBoxSizer(wxVERTICAL);
    AddText(parent, lines, sizeId, size);
    AddText(parent, lines, dateId, date);
    row->Add(lines, 1, wxALIGN_CENTER_VERTICAL);
    sizer->Add(row, 0, wxEXPAND | wxLEFT, 24);
    return bitmap;
}

} // namespace

CConfirmFileDialog::CConfirmFileDialog(wxWindow* parent, const wxString& caption) : CEngineDialog(parent, caption)
{
    SetEscapeResult(RESULT_CANCEL);
}

// Call it once, from the derived constructor: a second call would add a second set of controls.
// Until then m_iconExisting and m_iconNew are null.
void CConfirmFileDialog::Build(const wxString& question, const TEXTS& texts, const wxBitmap& existingIcon,
                               const wxBitmap& newIcon)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* body = new wxBoxSizer(wxVERTICAL);
    AddText(this, body, IDC_CONFIRM_MESSAGE, texts.strMessage);
    AddText(this, body, IDC_CONFIRM_FILENAME, texts.strFileName, wxLEFT | wxTOP, 16);
    AddText(this, body, wxID_ANY, CString(question.wc_str()), wxTOP | wxBOTTOM, 8);
    m_iconExisting = AddFileRow(this, body, IDC_CONFIRM_EXISTING_ICON, existingIcon, IDC_CONFIRM_EXISTING_SIZE,
                                texts.strExistingSize, IDC_CONFIRM_EXISTING_DATE, texts.strExistingDate);
    AddText(this, body, wxID_ANY, CString(L"with file"), wxTOP | wxBOTTOM, 8);
    m_iconNew = AddFileRow(this, body, IDC_CONFIRM_NEW_ICON, newIcon, IDC_CONFIRM_NEW_SIZE, texts.strNewSize,
                           IDC_CONFIRM_NEW_DATE, texts.strNewDate);
    top->Add(body, 1, wxEXPAND | wxALL, 10);
    top->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(AddResultButton(IDC_CONFIRM_YES, L"&Yes", RESULT_YES), 0, wxLEFT, 6);
    buttons->Add(AddResultButton(IDC_CONFIRM_YESTOALL, L"Yes To &All", RESULT_YESTOALL), 0, wxLEFT, 6);
    wxButton* no = AddResultButton(IDC_CONFIRM_NO, L"&No", RESULT_NO);
    buttons->Add(no, 0, wxLEFT, 6);
    buttons->Add(AddResultButton(IDC_CONFIRM_CANCEL, L"&Cancel", RESULT_CANCEL), 0, wxLEFT, 6);
    top->Add(buttons, 0, wxEXPAND | wxALL, 10);

    // Enter answers No.
    no->SetDefault();
    // The default alone is not enough: OnCharHook presses a focused button before it looks at the
    // default one. Tabbing to Yes therefore makes Enter answer Yes.
    no->SetFocus();
    FinishLayout(top);
}
