#include "veskzipdialogs/MessageBox.h"

#include <wx/sizer.h>

namespace {

// Room the window manager takes beside the title: its buttons and margins.
constexpr int kTitleBarAllowance = 120;

} // namespace

CMessageBox::CMessageBox(wxWindow* parent, const wxString& text, const wxString& caption, long style)
    : wxGenericMessageDialog(parent, text, caption, style | wxCENTRE)
{
}

void CMessageBox::Build()
{
    if (m_bBuilt)
        return;
    m_bBuilt = true;
    DoCreateMsgdialog();
}

int CMessageBox::ShowModal()
{
    Build();
    // The base class would create the controls a second time.
    return wxDialog::ShowModal();
}

void CMessageBox::AddMessageDialogDetails(wxSizer* sizer)
{
    // Window managers draw titles in bold, a little wider than the text.
    wxFont font = GetFont();
    font.MakeBold();
    int width = 0;
    GetTextExtent(GetTitle(), &width, nullptr, nullptr, nullptr, &font);
    sizer->Add(width * 5 / 4 + kTitleBarAllowance, 0);
}
