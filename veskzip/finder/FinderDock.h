#pragma once

#include "platform/CString.h"
#include "veskzip/finder/FileInfo.h"

#include <memory>
#include <vector>
#include <wx/panel.h>

class CCustomToolBar;
class CMainFrame;
class CVeskListFiles;
class wxMenu;
class wxToolBar;

// Command ids of the finder panes: their command numbers less 20000, as wx
// takes window and menu ids below 32767.
enum : int {
    ID_FILEFINDER_FIND_IN_BROWSER = 12829,
    ID_FILEFINDER_DELETE = 12830,
    ID_FILEFINDER_CLEAR_ALL = 12831,
    ID_FILEFINDER_SORT = 12832,
    ID_FILEFINDER_VIEW = 12839,
    ID_FILEFINDER_SORT_NAME = 12845,
    ID_FILEFINDER_SORT_FOLDER = 12847,
    ID_FILEFINDER_SORT_SIZE = 12848,
    ID_FILEFINDER_SORT_DATE = 12849,
    ID_FILEFINDER_SORT_ASCENDING = 12850,
    ID_FILEFINDER_SORT_DESCENDING = 12851,
    ID_FILEFINDER_GRID = 12852,
    ID_FILEFINDER_FULL_ROW = 12853,
    ID_FILEFINDER_SELECTION_ALWAYS = 12854,
    ID_FILEFINDER_SHOW_FOLDER = 12856,
    ID_FILEFINDER_SHOW_SIZE = 12857,
    ID_FILEFINDER_SHOW_DATE = 12858,

    ID_ARCHIVEFINDER_FIND_IN_BROWSER = 12834,
    ID_ARCHIVEFINDER_DELETE = 12835,
    ID_ARCHIVEFINDER_CLEAR_ALL = 12836,
    ID_ARCHIVEFINDER_SORT = 12837,
    ID_ARCHIVEFINDER_VIEW = 12838,
    ID_ARCHIVEFINDER_SORT_NAME = 12860,
    ID_ARCHIVEFINDER_SORT_FOLDER = 12861,
    ID_ARCHIVEFINDER_SORT_SIZE = 12862,
    ID_ARCHIVEFINDER_SORT_DATE = 12863,
    ID_ARCHIVEFINDER_SORT_ASCENDING = 12864,
    ID_ARCHIVEFINDER_SORT_DESCENDING = 12865,
    ID_ARCHIVEFINDER_SHOW_FOLDER = 12866,
    ID_ARCHIVEFINDER_SHOW_SIZE = 12867,
    ID_ARCHIVEFINDER_SHOW_DATE = 12868,
    ID_ARCHIVEFINDER_GRID = 12869,
    ID_ARCHIVEFINDER_FULL_ROW = 12870,
    ID_ARCHIVEFINDER_SELECTION_ALWAYS = 12871,
};

// A finder result pane: caption with a close button (hiding the finder's
// row), the tool bar (Find in browser, Delete, Clear All, the Sort and View
// Settings drop-downs) and the list of hits. The pane owns the records of
// its rows.
class CFinderDock : public wxPanel
{
public:
    // The pane's command of each role, in one order for both panes.
    enum COMMAND {
        CMD_FIND_IN_BROWSER, CMD_DELETE, CMD_CLEAR_ALL, CMD_SORT, CMD_VIEW,
        CMD_SORT_NAME, CMD_SORT_FOLDER, CMD_SORT_SIZE, CMD_SORT_DATE, CMD_SORT_ASCENDING, CMD_SORT_DESCENDING,
        CMD_SHOW_FOLDER, CMD_SHOW_SIZE, CMD_SHOW_DATE, CMD_GRID, CMD_FULL_ROW, CMD_SELECTION_ALWAYS,
        CMD_COUNT
    };
    struct LAYOUT
    {
        bool bArchive;
        const wchar_t* pszCaption;
        int nListId;
        const wchar_t* pszProfileSection;
        int ids[CMD_COUNT];
        const wchar_t* pszFindInBrowserPrompt;
        const wchar_t* pszViewPrompt;
    };

    // Saves the column widths.
    ~CFinderDock() override;

    bool IsCommandEnabled(int nId) const;
    // Checked state and text of a drop-down item.
    bool IsCommandChecked(int nId) const;
    wxString GetCommandText(int nId) const;
    void RunCommand(int nId);
    int GetCommandId(COMMAND command) const { return m_layout.ids[command]; }

    // A search starts: records and rows go, sort marks reset, not sortable.
    void BeginSearch();
    // A search ended with count hits: sortable from one hit on (sort column still -1).
    void EndSearch(int nCount);
    // Stores a copy of the hit with number and id = the running count.
    void AddFoundItem(const CFileInfo& record);
    int GetFoundCount() const { return m_nFoundCount; }
    const std::vector<std::unique_ptr<CFileInfo>>& GetResults() const { return m_arrResults; }

    // The Sort and View Settings drop-downs (the caller owns the menu).
    wxMenu* CreateSortMenu() const;
    wxMenu* CreateViewMenu() const;

    CVeskListFiles* m_wndList = nullptr;
    wxToolBar* m_wndToolBar = nullptr;
    // The tool bar as the user arranged it.
    std::unique_ptr<CCustomToolBar> m_pCustomToolBar;

    // Display state: columns 1 to 3 shown, grid, full-row select, selection
    // always shown, the widths of hidden columns.
    bool m_bColumnShown[3] = {true, true, true};
    bool m_bGrid = false;
    bool m_bFullRow = false;
    bool m_bSelectionAlways = false;
    int m_nSavedWidth[3] = {0, 0, 0};

protected:
    CFinderDock(wxWindow* parent, const LAYOUT& layout);

private:
    CMainFrame* GetFrame() const;
    int RoleOf(int nId) const;
    void ToggleColumn(int nColumn);
    void FindInBrowser();
    void DeleteSelected();
    void ClearAll();
    void ShowDropDown(int nId);
    void OnClose();

    LAYOUT m_layout;
    std::vector<std::unique_ptr<CFileInfo>> m_arrResults;
    int m_nFoundCount = 0;
};

class CFinderArchiveDock : public CFinderDock
{
public:
    explicit CFinderArchiveDock(wxWindow* parent);
};

class CFinderFileDock : public CFinderDock
{
public:
    explicit CFinderFileDock(wxWindow* parent);
};
