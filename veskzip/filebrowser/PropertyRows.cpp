/*
 * Builds the rows of the properties dialogs. Each helper creates its controls as children of the
 * dialog, which destroys them with itself, and appends one row to the sizer passed in, so the
 * caller's order of calls is the layout. The helpers keep no state between calls.
 */
#include "veskzip/filebrowser/PropertyRows.h"

#include "veskzip/browsers/FileIconList.h"
#include "veskzip/filebrowser/FileProperties.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace PropertyRows {

namespace {
// Each row has its own sizer, so this fixed label width is what lines up the values of different
// rows.
constexpr int kLabelWidth = 90;
}

void AddIconAndName(wxDialog* dialog, wxSizer* sizer, int nIconId, int nNameId, const CString& path,
                    const CString& name)
{
    // Looks up the large icon of the path and leaves the layout to the overload that takes a
    // bitmap.
    AddIconAndName(dialog, sizer, nIconId, nNameId, CFileIconList::GetLargeIcon(path), name);
}

void AddIconAndName(wxDialog* dialog, wxSizer* sizer, int nIconId, int nNameId, const wxBitmap& icon,
                    const CString& name)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // The blank 32 by 32 bitmap stands in for an invalid icon, so the name field keeps its place
    // beside it.
    row->Add(new wxStaticBitmap(dialog, nIconId, icon.IsOk() ? icon : wxBitmap(32, 32)), 0,
             wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);
    auto* field = new wxTextCtrl(dialog, nNameId, wxString(name.GetString()), wxDefaultPosition, wxDefaultSize,
                                 wxTE_READONLY | wxBORDER_THEME);
    // Proportion 1 gives the name field the width that the icon leaves over.
    row->Add(field, 1, wxALIGN_CENTER_VERTICAL);
    sizer->Add(row, 0, wxEXPAND | wxALL, 8);
}

void AddRule(wxDialog* dialog, wxSizer* sizer)
{
    sizer->Add(new wxStaticLine(dialog), 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
}

void AddValue(wxDialog* dialog, wxSizer* sizer, const wchar_t* pszLabel, int nId, const CString& value)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(dialog, wxID_ANY, pszLabel, wxDefaultPosition, wxSize(kLabelWidth, -1)), 0,
             wxALIGN_CENTER_VERTICAL);
    // A borderless read-only text control is used instead of a static text so that the value can
    // be selected and copied.
    auto* field = new wxTextCtrl(dialog, nId, wxString(value.GetString()), wxDefaultPosition, wxDefaultSize,
                                 wxTE_READONLY | wxBORDER_NONE);
    // Read-only: drawn on the dialog's own background, not as a field to type in.
    field->SetBackgroundColour(dialog->GetBackgroundColour());
    row->Add(field, 1, wxALIGN_CENTER_VERTICAL);
    sizer->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);
}

void AddCreated(wxDialog* dialog, wxSizer* sizer, int nId, const CString& created)
{
    // GetFileTimes reports a missing creation time as 0; here the sign for it is an empty text, so
    // the caller has to turn one into the other.
    if (!created.IsEmpty())
        AddValue(dialog, sizer, L"Created:", nId, created);
}

void AddAttributes(wxDialog* dialog, wxSizer* sizer, BYTE bReadOnly, BYTE bHidden)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(dialog, wxID_ANY, wxS("Attributes:"), wxDefaultPosition, wxSize(kLabelWidth, -1)), 0,
             wxALIGN_CENTER_VERTICAL);
    // Linux has no system attribute: no box for it.
    const struct {
        int nId;
        const wchar_t* pszText;
        BYTE bValue;
    } boxes[] = {{CFileProperties::kIdReadOnly, L"Read-Only", bReadOnly},
                 {CFileProperties::kIdHidden, L"Hidden", bHidden}};
    // The boxes go in from left to right in table order. A further attribute needs a table row
    // with its own control id.
    for (const auto& box : boxes) {
        auto* check = new wxCheckBox(dialog, box.nId, box.pszText);
        check->SetValue(box.bValue != 0);
        // The boxes show the attributes and cannot change them: drawn as such.
        check->Disable();
        row->Add(check, 0, wxRIGHT, 10);
    }
    sizer->Add(row, 0, wxEXPAND | wxALL, 8);
}

void AddOkButton(wxDialog* dialog, wxSizer* sizer, const wchar_t* pszText)
{
    auto* button = new wxButton(dialog, CFileProperties::kIdOk, pszText);
    button->SetDefault();
    // The button's id is kIdOk, not wxID_OK, so the handler ends the dialog itself and ShowModal
    // returns wxID_OK. The captured dialog outlives the button, which is its child.
    button->Bind(wxEVT_BUTTON, [dialog](wxCommandEvent&) { dialog->EndModal(wxID_OK); });
    // With no Cancel button in the dialog, wx maps Escape to the affirmative id, so the key closes
    // the dialog through this button.
    dialog->SetAffirmativeId(CFileProperties::kIdOk);
    sizer->Add(button, 0, wxALIGN_RIGHT | wxALL, 8);
}

} // namespace PropertyRows
