#pragma once

#include "platform/CString.h"

#include <vector>
#include <wx/bmpcbox.h>

// The drives combo of a browser pane's tool bar: the drive roots ("/" and
// the mounted volumes) and, when enabled, the linked folders, each with its
// icon. Every item keeps its path; the text is for display only.
class CDrivesButton : public wxBitmapComboBox
{
public:
    CDrivesButton(wxWindow* parent, wxWindowID id, int nWidth);

    // Fills the list afresh and selects the entry selected before (by path),
    // else the first drive that is not removable.
    void FillDriveList();
    // Empties the list, remembering the selected path for the next fill.
    void ClearDriveList();
    // The text and the path of the selected entry; empty when none.
    CString GetSelectedDrive() const;
    CString GetSelectedRoot() const;
    const std::vector<CString>& GetRoots() const { return m_arrRoots; }

private:
    std::vector<CString> m_arrRoots; // the path of each entry
    CString m_strRestore;
};
