#pragma once

#include "platform/CString.h"
#include "veskzip/bookmarks/BookmarkDragImage.h"
#include "veskzip/bookmarks/BookmarkItem.h"
#include "veskzip/bookmarks/BookmarkStore.h"

#include <functional>
#include <memory>
#include <vector>
#include <wx/listctrl.h>
#include <wx/treebase.h>

class CVeskBookmarksTree;

// The list of the bookmarks manager: one bookmark folder, its sub-folders
// first, then its bookmarks, in the columns "Label" and "Path".
class CVeskBookmarksList : public wxListCtrl
{
public:
    CVeskBookmarksList() = default;
    CVeskBookmarksList(wxWindow* parent, wxWindowID id);
    ~CVeskBookmarksList() override;

    // Deletes everything inside folder (the folder itself stays): never
    // through a symbolic link - a link inside is removed, its target stays.
    // False when anything is left or the folder cannot be opened.
    static bool RemoveFolderTree(const CString& folder);

    // Shows one folder; the number of rows (0 when it cannot be read).
    int FillBookmarkFolder(const CString& folder);
    bool InitImageList(int nKind);
    void ClearItems();
    CBookmarkItem* GetRecord(long row) const;
    // The row under a point of the list's client area (header included),
    // -1 for none.
    long RowAt(const wxPoint& point) const;
    const CString& GetFolder() const { return m_strFolder; }
    // The label edit's renames; false with the refusal shown.
    bool RenameFolderRow(long row, const CString& text);
    bool RenameBookmarkRow(long row, const CString& text, bool& bDeclined);
    // Confirmed deletes; true when the row went.
    bool DeleteFolderRow(long row);
    bool DeleteBookmarkRow(long row);
    // "New Folder" ("New Folder 1", ...) in parent, shown with its label open.
    bool CreateNewFolder(const CString& parent);
    void StartRename(long row);

    // Drops of a dragged row onto a tree folder or a folder row. After a
    // move the list shows where it went: the folder that took a bookmark,
    // or the moved folder; the tree selects that folder.
    bool DropOnTreeItem(long dragRow, const wxTreeItemId& target);
    bool DropOnRow(long dragRow, long targetRow);
    bool MoveBookmarkFile(const CString& source, const CString& targetFolder);
    bool MoveFolderContents(const CString& source, const CString& destination);

    int m_nKind = 0; // 0 archive store, 1 file store
    bool m_bShowFolders = true;
    int m_nEditMode = 0;
    bool m_bRenamed = false;
    CString m_strRenamedPath;
    CString m_strNewFolderPath;
    CString m_strColumnsSection;
    // Told the row of each finished rename (m_bRenamed set), after the edit closed.
    std::function<void(long)> m_fnRenamed;
    CVeskBookmarksList* m_pList = nullptr;
    CVeskBookmarksTree* m_pTree = nullptr;
    bookmarks::CBookmarkMover m_mover{0};
    // The drag: the row, the targets under the mouse.
    long m_nDragIndex = -1;
    bool m_bDragging = false;
    wxTreeItemId m_hDropItem;
    long m_nDropRow = -1;
    bookmarks::CBookmarkDragImage m_dragImage;

private:
    void InsertBookmarkRow(CBookmarkItem* record);
    int RowImage(const CBookmarkItem& record) const;
    void OnBeginLabelEdit(wxListEvent& event);
    void OnEndLabelEdit(wxListEvent& event);
    void OnBeginDrag(wxListEvent& event);
    void OnDragMotion(wxMouseEvent& event);
    void OnDragRelease(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void EndDrag();
    void SetDropRow(long row);
    void TrackDrop(const wxPoint& screen);
    long RowHeight() const;
    // A move of source (a bookmark or a folder) into targetFolder with the
    // mover whose yes-to-all answers apply.
    bool MoveRecord(bookmarks::CBookmarkMover& mover, const CString& source, bool bBookmark,
                    const CString& targetFolder);
    // The views after a move: the list shows folder, the tree re-reads down
    // to moved and selects folder.
    void ShowMoveTarget(const CString& source, const CString& folder, const CString& moved);
    // After a folder move: as above with the moved folder, or both views
    // re-read when it stopped. Returns bMoved.
    bool ShowFolderMove(bool bMoved, const CString& source, const CString& destination);

    std::vector<std::unique_ptr<CBookmarkItem>> m_arrItems;
    CString m_strFolder;
    unsigned m_nFills = 0; // counts the fills, so a move sees whether the tree's selection filled the list
};
