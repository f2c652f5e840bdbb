#pragma once

#include "platform/CString.h"
#include "platform/Types.h"

#include <wx/bitmap.h>
#include <wx/dialog.h>

class wxSizer;
class wxCheckBox;

// Building blocks of the read-only properties dialogs: a large icon beside
// the bordered name field, label and value rows whose values can be
// selected and copied, rules, attribute boxes drawn disabled (they show,
// they do not change), and the closing button.
namespace PropertyRows {

void AddIconAndName(wxDialog* dialog, wxSizer* sizer, int nIconId, int nNameId, const CString& path,
                    const CString& name);
// The same with an icon the caller found (a blank square when it is invalid).
void AddIconAndName(wxDialog* dialog, wxSizer* sizer, int nIconId, int nNameId, const wxBitmap& icon,
                    const CString& name);
void AddRule(wxDialog* dialog, wxSizer* sizer);
void AddValue(wxDialog* dialog, wxSizer* sizer, const wchar_t* pszLabel, int nId, const CString& value);
// The "Created:" row, only when the file system keeps a creation time.
void AddCreated(wxDialog* dialog, wxSizer* sizer, int nId, const CString& created);
void AddAttributes(wxDialog* dialog, wxSizer* sizer, BYTE bReadOnly, BYTE bHidden);
void AddOkButton(wxDialog* dialog, wxSizer* sizer, const wchar_t* pszText);

} // namespace PropertyRows
