/*
 * Asks whether one file may replace another, showing both with an icon and two detail lines each.
 * DoModal builds the controls from the members, which must be filled before, and then runs the
 * dialog. GetIconForPath is static because the delete and rename questions take their icons from
 * it too.
 */
#include "veskzip/dialogs/ConfirmReplace.h"

#include "veskzipdialogs/ShellIcon.h"

#include <wx/artprov.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace browsers {

CConfirmReplace::CConfirmReplace() : CEngineDialog(nullptr, wxS("Confirm File Replace"))
{
    // Esc gives Cancel's result, 4, and not the 3 of No.
    SetEscapeResult(4);
}

wxBitmap CConfirmReplace::GetIconForPath(const CString& path, int mode)
{
    switch (mode) {
    case 0:
        return GetShellExtensionIcon(path);
    case 1:
        return GetShellFileIcon(path);
    case -1:
        // The path isn't used in this mode.
        return wxArtProvider::GetBitmap(wxART_FOLDER, wxART_OTHER, wxSize(32, 32));
    default:
        // This bitmap is not valid, so callers test IsOk and put a blank one in its place.
        return wxBitmap();
    }
}

void CConfirmReplace::OnInitDialog()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Adds one line of text; escaping keeps an ampersand in a name from becoming a mnemonic.
    auto text = [this, top](int id, const CString& value) {
        top->Add(new wxStaticText(this, id, wxControl::EscapeMnemonics(wxString(value.GetString()))), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    };
    // Adds one file's block, the icon on the left and the two lines beside it. Both files go
    // through here and differ in their ids, such as icon 1011 for the existing file and 1012 for
    // the new one.
    auto file = [this, top](int iconId, const CString& path, int mode, int id1, const CString& line1, int id2,
                            const CString& line2) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        wxBitmap icon = GetIconForPath(path, mode);
        row->Add(new wxStaticBitmap(this, iconId, icon.IsOk() ? icon : wxBitmap(32, 32)), 0, wxRIGHT, 10);
        auto* lines = new wxBoxSizer(wxVERTICAL);
        lines->Add(new wxStaticText(this, id1, wxControl::EscapeMnemonics(wxString(line1.GetString()))));
        lines->Add(new wxStaticText(this, id2, wxControl::EscapeMnemonics(wxString(line2.GetString()))));
        row->Add(lines, 1);
        top->Add(row, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    };
    text(1005, m_strQuestion);
    text(1006, m_strName);
    top->Add(new wxStaticText(this, wxID_ANY, wxS("Replace the existing file")), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    file(1011, m_strExistingPath, m_nExistingIconMode, 1007, m_strExistingDetail1, 1008, m_strExistingDetail2);
    top->Add(new wxStaticText(this, wxID_ANY, wxS("with file")), 0, wxLEFT | wxRIGHT | wxTOP, 10);
    file(1012, m_strNewPath, m_nNewIconMode, 1009, m_strNewDetail1, 1010, m_strNewDetail2);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(AddResultButton(1003, wxS("&Yes"), 1), 0, wxRIGHT, 5);
    buttons->Add(AddResultButton(1004, wxS("Yes To &All"), 2), 0, wxRIGHT, 5);
    // Kept in a variable to make it the default below, so that Enter answers No.
    wxButton* no = AddResultButton(1002, wxS("&No"), 3);
    buttons->Add(no, 0, wxRIGHT, 5);
    buttons->Add(AddResultButton(1001, wxS("&Cancel"), 4));
    no->SetDefault();
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
    FinishLayout(top);
}

int CConfirmReplace::DoModal()
{
    OnInitDialog();
    return ShowModal();
}

} // namespace browsers
