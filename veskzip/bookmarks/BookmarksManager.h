#pragma once

#include "platform/CString.h"

#include <functional>
#include <wx/dialog.h>
#include <wx/treebase.h>

class CVeskBookmarksList;
class CVeskBookmarksTree;
class wxMenu;
class wxSplitterWindow;

// The Bookmarks manager: one store's folders as a tree, the folder selected
// there as a list beside it, with renames, deletes, new folders and moves.
// Every change is made on the disk at once.
class CBookmarksManager : public wxDialog
{
public:
    explicit CBookmarksManager(wxWindow* parent);
    ~CBookmarksManager() override;

    enum {
        kIdTree = 1084,
        kIdList = 1085,
        kIdClose = 1082,
        ID_BOOKMARKS_TREE_RENAME = 12881,
        ID_BOOKMARKS_TREE_DELETE = 12882,
        ID_BOOKMARKS_TREE_CREATE_FOLDER = 12884,
        ID_BOOKMARKS_LIST_RENAME = 12886,
        ID_BOOKMARKS_LIST_DELETE = 12887,
        ID_BOOKMARKS_LIST_CREATE_FOLDER = 12888,
    };

    // Sets up tree and list from the members the caller set.
    void OnInitDialog();
    int ShowModal() override;
    // Saves the column widths ("%d %d" in the section's Width).
    void SaveColumnWidths();

    // The context menus' commands and their enabling.
    void RunCommand(int nId);
    bool IsCommandEnabled(int nId) const;
    // Opens a folder row: the tree selects it, the list shows it.
    void OnListDblClk(long row);

    CString m_strTitle;
    CString m_strRootFolder;
    int m_bFileBookmarks = 1;
    CString m_strColumnsSection;
    int m_nHelpKind = 2;

    CVeskBookmarksTree* m_tree = nullptr;
    CVeskBookmarksList* m_list = nullptr;
    wxSplitterWindow* m_pSplitter = nullptr;
    // Takes a context menu in place of showing it (tests look at it).
    std::function<void(wxMenu&)> m_fnShowMenu;

private:
    void OnTreeSelChanged(wxTreeEvent& event);
    void OnListItemChanged(long row);
    void OnContextMenu(wxContextMenuEvent& event);
    long LastSelectedRow() const;
    void DeleteSelectedRows();
    void CreateFolderFromList();

    long m_nRenameRow = -1;
    wxTreeItemId m_hRenameTreeItem;
    wxTreeItemId m_hNewFolderParent;
    bool m_bNewFolderCreated = false;
    wxTreeItemId m_hNewFolderItem;
    bool m_bSuppressSelChange = false;
    bool m_bColumnsSaved = false;
};
