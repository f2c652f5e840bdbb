#pragma once

#include "platform/CString.h"

#include <vector>
#include <wx/odcombo.h>

// A drop-down list of a bookmark store's folder tree: the root, then each
// folder followed by its sub-folders, indented by depth, with folder icons.
class CVeskBookmarksFolders : public wxOwnerDrawnComboBox
{
public:
    CVeskBookmarksFolders(wxWindow* parent, wxWindowID id);

    // Rebuilds the entries from m_strRootFolder; nothing when it is no folder.
    void LoadBookmarkFolders();
    // Shows the entries and selects the first, and widens itself to show
    // the longest name whole (at least 150 dialog units); the number of items.
    int FillBookmarkFolders();
    // The folder of the selected entry; empty when none is selected.
    CString GetSelectedFolder() const;
    // Selects the entry of that folder; false when it is not listed.
    bool SelectFolder(const CString& folder);

    struct FOLDERENTRY
    {
        CString strPath;
        int nDepth = 0;
    };
    CString m_strRootFolder;
    std::vector<FOLDERENTRY> m_arrFolderEntries;

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
    wxCoord OnMeasureItem(size_t item) const override;
    wxCoord OnMeasureItemWidth(size_t item) const override;

private:
    void ScanBookmarkFolders(const CString& folder, int nDepth);

    int m_nLeastWidth = 0;
};
