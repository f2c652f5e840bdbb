#pragma once

#include "platform/Collections.h"
#include "veskzip/browsers/VeskDragDropTree.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <wx/timer.h>

class CArchiveFormats;
class CArchiveOperations;
class CCloudDriveItem;
class CMainFrame;
class CSortStringArray;

// The tree of the archive browser: the Quick Access root, the drives, the
// linked folders, the folders below them and the archive files in them. An
// archive item expands like a folder. Nothing of an archive is kept between
// two operations: every expansion lists the level again from the file.
class CVeskArchiveTree : public CVeskDragDropTree
{
public:
    CVeskArchiveTree();
    ~CVeskArchiveTree() override;

    // Window ids stay below 32767, the highest that wx accepts for a window.
    static constexpr int kTreeId = 22005;
    static constexpr std::uintptr_t kPackTimerId = 1002;

    bool Create(wxWindow* parent, wxWindowID id = kTreeId);

    int GetTreeKind() const override { return 1; }
    bool CanDragItem(const wxTreeItemId&) override { return true; }

    // Builds the roots and selects the first fixed drive; false when the
    // image list or the drive list cannot be had.
    bool InitTree();
    bool InsertDriveItems();
    // Inserts the root of the first mounted volume that has no record yet.
    void RefreshDriveItems();
    // Removes the record and root of a volume that went away.
    bool RemoveDriveItem(const CString& root);

    CString GetItemPath(const wxTreeItemId& item) const override;
    // True when the item of path, reached through the tree's roots without
    // listing anything, exists and is expanded.
    bool IsPathExpanded(const CString& path) const;

    // The formats and the archive work of the browser.
    CArchiveOperations& GetOperations() { return *m_pOperations; }
    CArchiveFormats& GetFormats();
    const CArchiveFormats& GetFormats() const;

    // Building items.
    wxTreeItemId InsertFolderItem(const wxTreeItemId& parent, const CString& path, const wxTreeItemId& insertAfter);
    wxTreeItemId InsertArchiveEntryItem(const wxTreeItemId& parent, const CString& name, bool bIsFolder);
    bool HasSubfolders(const CString& folder) const;
    void FillFolderItem(const wxTreeItemId& item, const CString& folder);
    void ExpandItem(const wxTreeItemId& item) override;

    // Lists the level of an archive item or of a folder item inside an archive.
    void ListArchiveItem(const wxTreeItemId& item, const CString& path);
    // "Objects: n (including archives: n)" of a folder on disk.
    CString CountFolderObjects(const CString& folder) const;
    // The status text of any path of the tree.
    CString GetItemInfoText(const CString& path) const;

    // Extracts the archive, folder or file that the path names into an
    // existing destination folder, reporting to m_pReportTree.
    void ExtractItem(const CString& path, const CString& destination);
    // An item of this tree dropped on the file tree (m_pReportTree, whose
    // m_hTargetItem is dropItem): extracts it into the drop item's folder.
    void DropTreeItem(const wxTreeItemId& dragItem, const wxTreeItemId& dropItem);
    // Opens the selected entry through the temporary folder.
    void OpenItem();

    LRESULT OnArchiveTreeUpdate(WPARAM wParam, LPARAM lParam);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The one-second tick of an add to its progress dialog.
    void StartPackTimer(HWND progressWnd);
    void StopPackTimer();

    int m_nFolderImage = -1;
    int m_nFolderOpenImage = -1;
    int m_nOwnDrag = 0;
    HWND m_hPackStopWnd = nullptr;
    CString m_strDropArchivePath;
    std::uintptr_t m_nPackTimer = 0;
    HWND m_hPackProgressWnd = nullptr;

protected:
    bool HasChildEntries(const CString& folder) const override { return HasSubfolders(folder); }
    void ResolveQuickAccess(const CString& below, CString& base, CString& rest) const override;
    const CQuickAccessMap& GetQuickAccessMap(const CVeskZipApp& app) const override;
    // Names on disk compare exactly; names inside an archive without regard to case.
    wxTreeItemId FindChildByName(const wxTreeItemId& parent, const CString& name) const override;

private:
    void OnSelChanged(wxTreeEvent& event);
    void OnItemActivated(wxTreeEvent& event);
    void OnTimer(wxTimerEvent& event);

    std::unique_ptr<CArchiveOperations> m_pOperations;
    wxTimer m_packTimer;
};
