#pragma once

#include "platform/CString.h"

#include <vector>
#include <wx/bitmap.h>
#include <wx/odcombo.h>

// The drives combo of a browser pane's tool bar: the drive roots ("/" and
// the mounted volumes) and, when enabled, the linked folders, each with its
// icon. Every item keeps its path; the text is for display only. Drawn by
// the program, so its width is the tool bar's to choose (a text too long is
// cut short).
class CDrivesButton : public wxOwnerDrawnComboBox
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

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
    wxCoord OnMeasureItem(size_t item) const override;

private:
    void AppendEntry(const CString& text, const wxBitmap& icon, const CString& root);

    std::vector<CString> m_arrRoots; // the path of each entry
    std::vector<wxBitmap> m_arrIcons;
    CString m_strRestore;
};
