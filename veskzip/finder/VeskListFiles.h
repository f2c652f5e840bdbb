#pragma once

#include "platform/CString.h"
#include "veskzip/finder/FileInfo.h"

#include <wx/listctrl.h>

class wxConfigBase;

// The report list of search hits: Name, In Folder, Size, Modified. Each
// row's item data is its record (owned by the finder pane). The column
// widths live in the profile under the list's section, key "Width"; a width
// of 0 is a hidden column. Sorting is allowed only after a search with hits.
class CVeskListFiles : public wxListCtrl
{
public:
    CVeskListFiles(wxWindow* parent, wxWindowID id, const CString& profileSection);
    ~CVeskListFiles() override;

    static constexpr int kDefaultWidths[4] = {160, 220, 100, 140};

    void InsertColumns();
    void LoadColumnWidths();
    void SaveColumnWidths();
    void InitImageLists();
    // No sort indicator in the header.
    void ResetSortMarks();
    // Sorts by column (0 name, 1 folder, 2 size, 3 modified); nothing while
    // the list is not sortable. Another column leaves the order as it is.
    void Sort(int nColumn, bool bAscending);
    // Inserts the row of a record at min(its id, the row count).
    void AddItem(CFileInfo* record);
    CFileInfo* GetRecord(long row) const { return reinterpret_cast<CFileInfo*>(GetItemData(row)); }

    // "1 234 567 bytes".
    static CString FormatSize(QWORD size);
    // The folder column: the path up to its last "/"; "/" for a file in "/".
    static CString FolderOf(const CString& path);

    // The profile the widths live in (borrowed); null: the global wxConfig.
    wxConfigBase* m_pProfile = nullptr;
    bool m_bSortable = false;
    bool m_bAscending = true;
    int m_nSortColumn = -1;
    int m_nWidths[4] = {160, 220, 100, 140};

private:
    wxConfigBase* GetProfile() const;
    void OnColumnClick(wxListEvent& event);

    CString m_strProfileSection;
};
