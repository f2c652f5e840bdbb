#pragma once

#include "platform/CString.h"
#include "veskzip/bookmarks/BookmarkDragImage.h"
#include "veskzip/bookmarks/BookmarkItem.h"
#include "veskzip/bookmarks/BookmarkStore.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <wx/timer.h>
#include <wx/treectrl.h>

class CVeskBookmarksList;

// The folder tree of the bookmarks manager: the store's root as the single
// top item, its folders as branches, its bookmark files as leaves. A folder
// is read from the disk each time it is expanded.
class CVeskBookmarksTree : public wxTreeCtrl
{
public:
    CVeskBookmarksTree() = default;
    CVeskBookmarksTree(wxWindow* parent, wxWindowID id);
    ~CVeskBookmarksTree() override;

    // Makes sure a folder exists, creating missing parents first. True when
    // the path is (now) a folder; false for an existing non-folder, an empty
    // or relative path that does not exist, or a folder that cannot be made,
    // with errno telling why.
    // Needs no tree: the frame and the options use it as well.
    static bool CreateFolderPath(CString strPath);

    // Shows the store at root with its first level and selects the root.
    bool FillRoot(const CString& root);
    // Forgets every record (the items go with them).
    void ClearItems();
    // The folder or ".vkb" file of an item; empty for a placeholder.
    CString GetItemPath(const wxTreeItemId& item) const;
    CBookmarkItem* GetRecord(const wxTreeItemId& item) const;
    // The deepest item shown on the path, without expanding anything.
    wxTreeItemId FindItemByPath(const CString& path) const;
    // Expands down the path (each folder read afresh) and selects its item.
    bool SelectPath(const CString& path);
    // Shows a folder the list made under parent.
    wxTreeItemId InsertFolderItem(const wxTreeItemId& parent, const CString& path);
    // Confirmed deletes of a bookmark file or a folder with its contents.
    bool DeleteBookmarkItem(const wxTreeItemId& item);
    bool DeleteFolderItem(const wxTreeItemId& item);
    // "New Folder" ("New Folder 1", ...) under parent, its label opened.
    bool CreateNewFolder(const wxTreeItemId& parent);
    // Renames through a label edit: an item's folder or bookmark file.
    bool RenameFolder(const wxTreeItemId& item, const CString& name);
    bool RenameBookmark(const wxTreeItemId& item, const CString& name, bool& bNoRetry);
    // Reads the item's folder afresh.
    void RefreshItem(const wxTreeItemId& item);
    void StartRename(const wxTreeItemId& item);

    // Moves: a bookmark or a folder (merged into one of the same name) into
    // the target item's folder; the tree shows the result.
    bool MoveItem(const wxTreeItemId& source, const wxTreeItemId& target);
    bool MoveBookmarkFile(const CString& source, const CString& targetFolder);
    bool MoveFolderContents(const CString& source, const CString& destination);
    static bool RemoveEmptyFolders(const CString& folder, bool bDeleteFiles);
    // Re-reads the branch from m_hDropTarget down to path and selects it.
    void RevealPath(CString path);
    // An item that may receive the drop of source (a folder not inside it).
    bool IsValidDropTarget(const CString& source, const wxTreeItemId& target) const;
    // The item afresh after a move out of it: its expand button follows the disk.
    void MendAfterMoveOut(const CString& source);
    // The height of one item's line (0 without items).
    int LineHeight() const;

    int m_nKind = 0; // 0 archive store, 1 file store
    bool m_bShowBookmarks = false;
    CString m_strRoot;
    int m_nEditMode = 0;
    wxTreeItemId m_hDragItem;
    wxTreeItemId m_hDropTarget;
    bool m_bDragging = false;
    CVeskBookmarksList* m_pList = nullptr;
    CVeskBookmarksTree* m_pTree = nullptr;
    bookmarks::CBookmarkMover m_mover{0};
    wxTimer m_hoverTimer;
    wxTreeItemId m_hHoverItem;
    bookmarks::CBookmarkDragImage m_dragImage;

    static constexpr int kHoverTimerId = 1000;
    static constexpr int kHoverMilliseconds = 2000;

private:
    void Init();
    CBookmarkItem* Register(std::unique_ptr<CBookmarkItem> record);
    void FillFolder(const wxTreeItemId& item, const CString& folder);
    wxTreeItemId InsertBookmarkItem(const wxTreeItemId& parent, CBookmarkItem* record);
    void ExpandAfresh(const wxTreeItemId& item);
    void AddPlaceholder(const wxTreeItemId& item);
    bool IsPlaceholder(const wxTreeItemId& item) const;
    void DeleteItemAndMendParent(const wxTreeItemId& item);
    // The child whose path is path (bExact) or holds it; none when no child does.
    wxTreeItemId ChildOnPath(const wxTreeItemId& parent, const CString& path, bool bExact) const;
    // The record's file moved: its key in the record map follows.
    void Rekey(CBookmarkItem* record, const CString& newPath);
    void OnItemExpanding(wxTreeEvent& event);
    void OnItemExpanded(wxTreeEvent& event);
    void OnItemCollapsed(wxTreeEvent& event);
    void OnBeginLabelEdit(wxTreeEvent& event);
    void OnEndLabelEdit(wxTreeEvent& event);
    void OnBeginDrag(wxTreeEvent& event);
    void OnEndDrag(wxTreeEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnHoverTimer(wxTimerEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void EndDragImage();

    std::unordered_map<std::wstring, std::unique_ptr<CBookmarkItem>> m_mapRecords;
};
