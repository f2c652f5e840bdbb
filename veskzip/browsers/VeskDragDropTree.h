#pragma once

#include "platform/CString.h"
#include "platform/Window.h"
#include "veskzip/app/QuickAccessMap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include <wx/bitmap.h>
#include <wx/dataobj.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

class CCloudDriveItem;
class CDriveInfo;
struct FOLDERITEM;
struct dirent;
class CMainFrame;
class CVeskDropTarget;
class CVeskZipApp;
struct DRIVEROOT;

// The window of the tree whose drag runs; null when no drag of this
// program's trees runs (a drag from outside).
extern HWND g_hDragSourceTree;

// The tree base of both browsers: a tree control that is also a message
// target (engines report to it by handle), with the tree that receives the
// reports of a running operation, the item on which that operation works,
// and the operations the browsers share.
class CVeskDragDropTree : public wxTreeCtrl, public CWnd
{
public:
    // Reads the entries of a folder (not "." and "..") until match holds for
    // one; false when none does or the folder cannot be read.
    static bool AnyFolderEntry(const CString& folder, const std::function<bool(int dfd, const dirent& entry)>& match);

    // Item data of the roots; every other item has none.
    class CRootData : public wxTreeItemData
    {
    public:
        enum Kind { kindDrive, kindQuickAccess, kindLinked };
        CRootData(Kind kind, const CString& root, CCloudDriveItem* linked = nullptr)
            : m_nKind(kind), m_strRoot(root), m_pLinked(linked) {}
        Kind m_nKind;
        CString m_strRoot;          // mount path, Quick Access folder or linked folder
        CCloudDriveItem* m_pLinked; // owned by the application object
    };

    CVeskDragDropTree();
    ~CVeskDragDropTree() override;

    // The drop operations, each tree giving its own meaning:
    // the item under the cursor that may take a drop (invalid: none);
    virtual wxTreeItemId GetDropTargetItem(const wxTreeItemId& hit) { (void)hit; return wxTreeItemId(); }
    virtual bool CanDragItem(const wxTreeItemId& item);
    // a file or folder of another program's (or another tree's) file list
    // dropped on target; more is false for the first path of a drop; false
    // ends the drop;
    virtual bool DropExternalFile(const CString& path, const wxTreeItemId& target, bool more)
    {
        (void)path, (void)target, (void)more;
        return false;
    }
    // an item of this tree dropped on an item of the other tree;
    virtual void DropTreeItem(const wxTreeItemId& dragItem, const wxTreeItemId& dropItem)
    {
        (void)dragItem, (void)dropItem;
    }
    // called once before the paths of a drop are handed over;
    virtual void ResetExternalDrop() {}
    // called once after the last of them (also after a false).
    virtual void EndExternalDrop() {}
    // Inserts under parent, after insertAfter, a copy of item (text, images,
    // state image); the item data is not shared and stays empty.
    virtual wxTreeItemId CopyTreeItem(const wxTreeItemId& item, const wxTreeItemId& parent,
                                      const wxTreeItemId& insertAfter);
    // 1 the archive tree, 2 the file tree.
    virtual int GetTreeKind() const = 0;

    // Lists the item's level anew.
    virtual void ExpandItem(const wxTreeItemId& item) = 0;
    // The path of an item; empty for an invalid item.
    virtual CString GetItemPath(const wxTreeItemId& item) const = 0;
    // Expands the tree down to a path and selects its item; false (nothing
    // selected) when a component has no item.
    bool SelectPath(const CString& path);
    // The root whose path begins the given path (the longest such root);
    // invalid when none, or when that root's folder cannot be read.
    wxTreeItemId FindItemByPath(const CString& path) const;
    // Collapses an item listed before (forgetting its listing) and expands it,
    // so that it is listed anew.
    void ReExpandItem(const wxTreeItemId& item);
    bool IsPlaceholder(const wxTreeItemId& item) const;
    wxTreeItemId GetQuickAccessItem() const { return m_hQuickAccessItem; }
    const CRootData* GetRootData(const wxTreeItemId& item) const;

    wxTreeItemId m_hFirstFixedDrive;

    // Drag and drop. The hover timer (1000) expands the highlighted item
    // after two seconds over it.
    static constexpr std::uintptr_t kHoverTimerId = 1000;
    static constexpr int kHoverMilliseconds = 2000;
    // The path of the item being dragged, the item whose drag started, its
    // start point and its drag image.
    CString m_strDragPath;
    wxTreeItemId m_hDragItem;
    wxPoint m_ptDrag;
    wxBitmap m_dragImage;
    std::uintptr_t m_nHoverTimer = 0;
    CVeskDropTarget* GetTreeDropTarget() const { return m_pDropTarget; }
    void StartHoverTimer();
    void StopHoverTimer();
    // Scrolls the tree by lines and columns (a drag at its edges).
    void ScrollByUnits(int dx, int dy);
    // True while an extraction, add, copy, pack, edit, search or split runs:
    // then no drag starts and no drop is taken.
    bool IsOperationRunning() const;
    // Whether a drop of path into folder would put a file or folder into the
    // folder it is in, or a folder into itself or below itself (compared by
    // device and inode, so other names of the same folders count too).
    static bool IsDropOntoItself(const CString& path, const CString& folder);

    static CString TrimTrailingSlashesOf(const CString& path) { return TrimTrailingSlashes(path); }

    // The tree that receives the reports of the running operation.
    CVeskDragDropTree* m_pReportTree = nullptr;
    // The item on which the running drop or command works.
    wxTreeItemId m_hTargetItem;

    // One browser's Quick Access as its two commands change it: the link
    // folder, the link map, the counts of file (or archive) links and folder
    // links, the most file links, and the word for a file link.
    struct QUICKACCESSLINKS
    {
        CString strFolder;
        CQuickAccessMap* pMap = nullptr;
        unsigned* pnFiles = nullptr;
        unsigned* pnFolders = nullptr;
        unsigned nMaxFiles = 20;
        const wchar_t* pszFileKind = L"file";
    };
    static constexpr unsigned kMaxQuickAccessFolders = 10;

    // Quick Access commands: adds a link to the file or folder of path;
    // removes the link of an item right below the Quick Access root.
    void AddToQuickAccess(const CString& path) { AddQuickAccessLinkOf(GetQuickAccessLinks(), path); }
    void RemoveFromQuickAccess(const wxTreeItemId& item) { RemoveQuickAccessLinkOf(GetQuickAccessLinks(), item); }

protected:
    // This tree's Quick Access (no map when the application has none).
    virtual QUICKACCESSLINKS GetQuickAccessLinks() const = 0;
    static QUICKACCESSLINKS MakeQuickAccessLinks(const CString& folder, CQuickAccessMap& map, unsigned& files,
                                                 unsigned& folders, const wchar_t* pszFileKind)
    {
        QUICKACCESSLINKS links;
        links.strFolder = folder;
        links.pMap = &map;
        links.pnFiles = &files;
        links.pnFolders = &folders;
        links.pszFileKind = pszFileKind;
        return links;
    }
    // Adds a link to path to the Quick Access folder, named like path's last
    // component. A link of that name is replaced after the question: the new
    // link is made under a temporary name and renamed over it, so a failure
    // keeps the old one; a file or folder there that is no link is never
    // removed (the add fails). The counts change only when a link did.
    void AddQuickAccessLinkOf(const QUICKACCESSLINKS& links, const CString& path);
    // Removes the link of an item right below the Quick Access root (only a
    // symbolic link is ever removed; its target stays). A removal that fails
    // is shown, and the item and the map entry stay.
    void RemoveQuickAccessLinkOf(const QUICKACCESSLINKS& links, const wxTreeItemId& item);
    // Appends the item of a new link's target under the Quick Access root.
    virtual void AppendQuickAccessItem(const CString& target, bool bFolder) = 0;

    // The label edits of the item operations: starts the edit of item (the
    // typed text in it, when given) with its 260-character limit; reopens it
    // with the typed text once a refused edit has ended.
    void EditItemLabel(const wxTreeItemId& item, const CString& typed = CString());
    void ReopenLabelEdit(const wxTreeItemId& item, const CString& typed);
    // Pane 0 of the main frame's status bar, when there is one.
    void SetStatusPane(const CString& text) const;
    // Deletes an item (redrawing off); a parent left without children loses
    // its expand button.
    void DeleteItemAndMendParent(const wxTreeItemId& item);
    bool m_bCommandEdit = false; // the running label edit was started by a command

    // Shared handlers: a collapse above the selection selects the collapsing
    // item; the cursor over the tree is always the arrow.
    void OnItemExpanding(wxTreeEvent& event);
    void OnItemCollapsing(wxTreeEvent& event);
    void BindSharedHandlers();

    // Makes this tree a drop target (after the window exists).
    void RegisterDropTarget();
    // Runs the drag of the data from point with the drag image (copy only);
    // returns when the drag has ended.
    void DragOut(wxDataObject& data, const wxPoint& point);
    // The drag image of an item: with subpixel font smoothing drawn by the
    // option DraggingImageForModeClearType (1 large icon framed, 2 large
    // icon and text, else small icon and text); otherwise, and when no icon
    // is had, the item's own icon. large and small are the item's icons.
    wxBitmap MakeItemDragImage(const wxTreeItemId& item, const wxBitmap& large, int smallImage) const;

    // Whether a root's folder shows an expand button.
    virtual bool HasChildEntries(const CString& folder) const = 0;
    // The Quick Access part of a root's path: may replace base (the root's
    // folder) and rest (the path below it) when the first component is a link.
    virtual void ResolveQuickAccess(const CString& below, CString& base, CString& rest) const = 0;

    // The Quick Access links of this tree.
    virtual const CQuickAccessMap& GetQuickAccessMap(const CVeskZipApp& app) const = 0;
    // The child of parent that bears the name; names on disk compare exactly.
    virtual wxTreeItemId FindChildByName(const wxTreeItemId& parent, const CString& name) const;
    // Walks from item down the components of rest, expanding on the way
    // (bRelistListed: listing anew what was listed). Invalid item when a
    // component is missing.
    wxTreeItemId WalkDown(wxTreeItemId item, const CString& rest, bool bRelistListed);
    // After a write to path: relists the item the operation works on (or the
    // drive of the path) down to the path and selects what was written.
    void RelistAndSelect(CString path, bool bBusyCursor);

    // The path without trailing "/" ("/" itself stays).
    static CString TrimTrailingSlashes(CString path);
    // The part of path below base (exact, on a component boundary), without
    // a leading "/"; false when base does not begin path.
    static bool GetPathBelow(const CString& path, const CString& base, CString& below);
    static std::vector<CString> SplitComponents(const CString& below);

    // Whether a listed entry is a folder: one, or a link to one.
    static bool IsListedFolder(const FOLDERITEM& item);

    CMainFrame* GetFrame() const;
    wxTreeItemId AppendPlaceholder(const wxTreeItemId& item);
    wxTreeItemId InsertDriveRoot(const CString& root, const CString& name, bool bRemovable,
                                 const wxTreeItemId& insertAfter);
    // Appends the Quick Access root (m_hQuickAccessItem) for a folder.
    void AppendQuickAccessRoot(const CString& folder, int folderImage, int folderOpenImage);
    // Gives the Quick Access root an expand button when shown holds for one
    // of the folder's links, and lists it.
    void ListQuickAccessRoot(const CString& folder, const std::function<bool(const FOLDERITEM& link, bool bFolder)>& shown);
    // Appends a root and a record for every drive.
    void InsertDriveRoots(const std::vector<DRIVEROOT>& drives, std::vector<std::unique_ptr<CDriveInfo>>& records);
    // Appends the roots of the linked folders that exist; images gives the
    // folder images of each.
    void InsertLinkedRoots(const std::function<void(int& image, int& openImage)>& images);
    // Inserts the root of the first mounted volume that has no record yet;
    // bAfterLastRoot: without a known drive before it and with no other
    // record left, the root goes after the last root.
    void RefreshDriveRecords(std::vector<std::unique_ptr<CDriveInfo>>& records, bool bAfterLastRoot);
    bool RemoveDriveRecord(std::vector<std::unique_ptr<CDriveInfo>>& records, const CString& root);
    // The path of a root's folder joined with the path below it.
    CString GetRootPath(const wxTreeItemId& root, const CString& below) const;
    // The path of an item without a trailing "/" ("/" itself stays).
    CString BuildItemPath(const wxTreeItemId& item) const;

    wxTreeItemId m_hQuickAccessItem;
    wxTreeItemId m_hReopenItem; // the item whose refused label edit reopens
    // The image of the empty child that gives a folder its expand button.
    int m_nPlaceholderImage = -1;

private:
    class CHoverTimer : public wxTimer
    {
    public:
        explicit CHoverTimer(CVeskDragDropTree& tree) : m_tree(tree) {}
        void Notify() override { m_tree.OnHoverTimer(); }

    private:
        CVeskDragDropTree& m_tree;
    };
    // The highlighted item is expanded when it is still the drop item, has
    // children and is collapsed.
    void OnHoverTimer();
    CHoverTimer m_hoverTimer{*this};
    CVeskDropTarget* m_pDropTarget = nullptr; // owned by the window

    void OnItemExpanded(wxTreeEvent& event);
    void OnItemCollapsed(wxTreeEvent& event);
};
