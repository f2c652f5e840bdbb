#pragma once

#include "platform/Collections.h"
#include "veskzip/browsers/VeskDragDropTree.h"

#include <cstdint>
#include <functional>
#include <wx/timer.h>

class CCloudDriveItem;
class CMainFrame;

// The tree of the file browser: the Quick Access root, the drives ("/" and
// the mounted volumes), the linked folders, and below them every folder and
// file. The tree keeps no model of the disk: each expansion lists the folder
// again and a collapse forgets the listing.
class CVeskFileTree : public CVeskDragDropTree
{
public:
    // Item data of the roots; every other item has none.
    class CRootData : public wxTreeItemData
    {
    public:
        enum Kind { kindDrive, kindQuickAccess, kindLinked };
        CRootData(Kind kind, const CString& root, CCloudDriveItem* linked = nullptr)
            : m_nKind(kind), m_strRoot(root), m_pLinked(linked) {}
        Kind m_nKind;
        CString m_strRoot;           // mount path, Quick Access folder or linked folder
        CCloudDriveItem* m_pLinked;  // owned by the application object
    };

    CVeskFileTree() = default;
    ~CVeskFileTree() override;

    // Window ids stay below 32767, the highest that wx accepts for a window.
    static constexpr int kTreeId = 12006;
    static constexpr std::uintptr_t kPackTimerId = 1002;

    bool Create(wxWindow* parent, wxWindowID id = kTreeId);

    int GetTreeKind() const override { return 2; }
    bool CanDragItem(const wxTreeItemId&) override { return true; }

    // Builds the roots and selects the system drive. False when the image
    // list or the drive list cannot be had (the tree then stays empty).
    bool InitTree();
    bool FillTopLevel();
    // Inserts the root of the first mounted volume that has no record yet.
    void RefreshDriveItems();
    // Removes the record and the root of a volume that went away (exact
    // comparison of the mount path); false when no record has that root.
    bool RemoveDriveItem(const CString& root);

    // The path of an item on disk, without a trailing "/" ("/" itself stays);
    // empty for an invalid item or a placeholder.
    CString GetItemPath(const wxTreeItemId& item) const;
    wxTreeItemId InsertFolderItem(const wxTreeItemId& parent, const CString& path, const wxTreeItemId& insertAfter);
    bool HasSubItems(const CString& folder) const;
    void FillFolderItem(const wxTreeItemId& item, const CString& folder);
    void ExpandItem(const wxTreeItemId& item);
    // Collapses an item listed before (forgetting its listing) and expands it,
    // so that it is listed anew.
    void ReExpandItem(const wxTreeItemId& item);
    bool IsPlaceholder(const wxTreeItemId& item) const;
    // The status text of a path: "Objects: n" for a folder, size, time and
    // attributes for a file, empty when nothing is there.
    CString GetItemInfoText(const CString& path) const;
    void OpenSelectedItem();

    // Expands the tree down to a path and selects its item; false (nothing
    // selected) when a component has no item.
    bool SelectPath(const CString& path);
    // The root whose path begins the given path (the longest such root);
    // invalid when none, or when that root's folder cannot be read.
    wxTreeItemId FindItemByPath(const CString& path) const;
    // Handles WM_FILETREE_UPDATE: lParam is the path just written.
    LRESULT OnUpdateFileTree(WPARAM wParam, LPARAM lParam);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The one-second tick to the progress dialog of a copy or pack.
    void StartPackTimer(HWND progressWnd);
    void StopPackTimer();

    wxTreeItemId GetQuickAccessItem() const { return m_hQuickAccessItem; }
    const CRootData* GetRootData(const wxTreeItemId& item) const;
    // How a file or folder is opened in its default program; tests replace it.
    static std::function<bool(const CString& path)>& OpenHook();

    wxTreeItemId m_hFirstFixedDrive;
    bool m_bShowFiles = false;
    int m_nOwnDrag = 0;
    HWND m_hCopyProgressWnd = nullptr;
    int m_nEditKind = 0;
    CStringArray m_arrEditableTypes;
    std::uintptr_t m_nPackTimer = 0;
    HWND m_hPackProgressWnd = nullptr;

private:
    CMainFrame* GetFrame() const;
    wxTreeItemId AppendPlaceholder(const wxTreeItemId& item);
    wxTreeItemId InsertDriveRoot(const CString& root, const CString& name, bool bRemovable,
                                 const wxTreeItemId& insertAfter);
    // Walks from item down the components of rest, expanding on the way;
    // exact comparison of names. Invalid item when a component is missing.
    wxTreeItemId WalkDown(wxTreeItemId item, const CString& rest, bool bRelistListed);
    CString GetRootPath(const wxTreeItemId& root, const CString& below) const;

    void OnItemExpanded(wxTreeEvent& event);
    void OnItemCollapsed(wxTreeEvent& event);
    void OnSelChanged(wxTreeEvent& event);
    void OnItemActivated(wxTreeEvent& event);
    void OnPackTimer(wxTimerEvent& event);

    wxTreeItemId m_hQuickAccessItem;
    wxTimer m_packTimer;
    bool m_bFilling = false;
};
