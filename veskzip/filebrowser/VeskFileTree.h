#pragma once

#include "platform/Collections.h"
#include "veskzip/browsers/VeskDragDropTree.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include <wx/timer.h>

class CCloudDriveItem;
class CMainFrame;
class CArchiveFormats;
class CPackProgress;
class CVeskDataSource;

// The tree of the file browser: the Quick Access root, the drives ("/" and
// the mounted volumes), the linked folders, and below them every folder and
// file. The tree keeps no model of the disk: each expansion lists the folder
// again and a collapse forgets the listing.
class CVeskFileTree : public CVeskDragDropTree
{
public:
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
    CString GetItemPath(const wxTreeItemId& item) const override;
    wxTreeItemId InsertFolderItem(const wxTreeItemId& parent, const CString& path, const wxTreeItemId& insertAfter);
    bool HasSubItems(const CString& folder) const;
    void FillFolderItem(const wxTreeItemId& item, const CString& folder);
    void ExpandItem(const wxTreeItemId& item) override;
    // The status text of a path: "Objects: n" for a folder, size, time and
    // attributes for a file, empty when nothing is there.
    CString GetItemInfoText(const CString& path) const;
    void OpenSelectedItem();

    // A file made beside the listed items (a new archive) joins the listing
    // of every expanded item of its folder, among the files in name order,
    // leaving selection and expansion as they are; a folder item not
    // expanded gets its expand button.
    void ShowNewFile(const CString& path);

    // Handles WM_FILETREE_UPDATE: lParam is the path just written.
    LRESULT OnUpdateFileTree(WPARAM wParam, LPARAM lParam);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The one-second tick to the progress dialog of a copy or pack.
    void StartPackTimer(HWND progressWnd);
    void StopPackTimer();

    // Item operations on the disk (deletions are final). Rename starts the
    // label edit of the selected item; the end of the edit renames on the
    // disk, never replacing anything (a change of case is a rename).
    void StartRename();
    bool RenameFileItem(const wxTreeItemId& item, const CString& newName, bool& keepClosed);
    bool RenameFolderItem(const wxTreeItemId& item, const CString& newName);
    // "New Folder", "New Folder 1", ... in the selected folder, its label opened.
    void CreateNewFolder();
    void DeleteSelectedItem();
    void DeleteFileItem(const wxTreeItemId& item);
    // A linked folder loses its link only; a folder is emptied without
    // entering any linked folder inside it, then removed.
    void DeleteFolderItem(const wxTreeItemId& item);

    // How a file or folder is opened in its default program; on failure it
    // leaves the system's reason. Tests replace it.
    static std::function<bool(const CString& path, CString& reason)>& OpenHook();

    // Files and folders dropped on a folder item are copied into it (never
    // moved); an archive file is unpacked there instead while the option to
    // unpack dropped archives is on. Copies never follow a link below the
    // dropped item (links are copied as links; FIFOs, sockets and devices
    // are passed over), and a replaced file keeps its old contents until the
    // whole copy is renamed over it. False ends the drop.
    bool DropExternalFile(const CString& path, const wxTreeItemId& target, bool more) override;
    // Each drop starts without the Yes To All answers.
    void ResetExternalDrop() override;
    // Makes a missing folder with its missing parents, reporting each made;
    // true when the path is (or became) a folder.
    bool CreateFolderPath(const CString& path);
    // Copies the entries of source into the existing folder target, merging
    // into folders already there; false ends at the first failure or stop.
    bool CopyFolderContents(const CString& source, const CString& target);
    // Copies a file (a link as a link) into targetFolder, asking before it
    // replaces anything; true also when the user passed it over.
    bool CopyOneFile(const CString& source, const CString& targetFolder);
    // After each block of a copy: the progress to the dialog, the pump, and
    // "Interrupt the copy?" after a stop; false cancels the copy.
    bool CopyProgressRoutine(std::uint64_t total, std::uint64_t copied);
    // Called with the progress dialog when a copy starts; tests use it.
    static std::function<void(CPackProgress*)>& CopyStartHook();

    // Dragging out: an item that is no root and whose path exists may be
    // dragged; the drag offers the private format and the item's path as a
    // file list. A drop lands on a folder (not Quick Access, not the
    // SugarSync link folder); during this tree's own drag not on the dragged
    // item, its parent or below it.
    bool CanDragFileItem(const wxTreeItemId& item) const;
    wxTreeItemId GetDropTargetItem(const wxTreeItemId& hit) override;
    // The two halves of a drag around DoDragDrop; null (no drag) for an item
    // that cannot be dragged or while an operation runs.
    std::unique_ptr<CVeskDataSource> BeginItemDrag(const wxTreeItemId& item);
    void EndItemDrag();
    wxBitmap CreateItemDragImage(const wxTreeItemId& item) const;

    bool m_bShowFiles = false;
    int m_nOwnDrag = 0;
    HWND m_hCopyProgressWnd = nullptr;
    CString m_strCopyFileName;
    BYTE m_bCopyStopRequested = 0;
    BYTE m_bCopyCancelled = 0;
    // Yes To All per kind of existing file during a drop. Linux has no system
    // files: nothing is ever of that kind, so its answer is never asked for.
    BYTE m_bYesToAllNormal = 0;
    BYTE m_bYesToAllSystem = 0;
    BYTE m_bYesToAllReadOnly = 0;
    BYTE m_bYesToAllHidden = 0;
    // Why the last copy failed (empty after a success or a cancel).
    CString m_strCopyError;
    int m_nEditKind = 0;
    // The extensions of the archive types this tree packs into: the format
    // table's rows that can add files (whatever the options switch on), and
    // each one's type.
    CStringArray m_arrEditableTypes;
    std::vector<int> m_arrEditableTypeIds;
    void SetEditableTypes(const CArchiveFormats& formats);
    // The type of the editable archive that is or holds path (ARCHIVE_NONE
    // when none): the first existing path on the way up decides.
    int GetEditableArchiveType(const CString& path) const;
    BOOL IsEditableExtension(const CString& fileName) const;
    // The path of that archive file; empty when none.
    CString GetEditableArchivePath(const CString& path) const;
    // An item of this tree dropped on the archive tree (m_pReportTree).
    void DropTreeItem(const wxTreeItemId& dragItem, const wxTreeItemId& dropItem) override;
    // Packs the file or folder source into the archive-browser path target:
    // an editable archive or a folder inside one, or a new archive named
    // after source in a plain folder. Every failure is shown; the working
    // password is wiped afterwards.
    void PackIntoZipArchive(CString source, CString target);
    std::uintptr_t m_nPackTimer = 0;
    HWND m_hPackProgressWnd = nullptr;

private:
    int EditableTypeOf(const CString& fileName) const;
    void PackItem(CMainFrame& frame, const CString& source, const CString& target);

protected:
    void AppendQuickAccessItem(const CString& target, bool bFolder) override;
    QUICKACCESSLINKS GetQuickAccessLinks() const override;
    bool HasChildEntries(const CString& folder) const override { return HasSubItems(folder); }
    void ResolveQuickAccess(const CString& below, CString& base, CString& rest) const override;
    const CQuickAccessMap& GetQuickAccessMap(const CVeskZipApp& app) const override;

private:
    void OnEndLabelEdit(wxTreeEvent& event);
    // Runs a deletion with the wait cursor and "Deleting..." in the status
    // bar; a failure is shown with the system's reason.
    bool RunDelete(const std::function<bool()>& remove, const wchar_t* failure, const wchar_t* caption);
    // The checks both kinds of rename make: false when the name is refused
    // (shown) or unchanged (bUnchanged), else the new path.
    bool CheckNewName(const wxTreeItemId& item, const CString& newName, bool bFolder, CString& path,
                      CString& newPath, bool& bUnchanged);

    void OnSelChanged(wxTreeEvent& event);
    void OnItemActivated(wxTreeEvent& event);
    void OnBeginDrag(wxTreeEvent& event);
    void OnPackTimer(wxTimerEvent& event);

    // The copy of one dropped item with its progress dialog, tick timer and
    // busy flag.
    bool RunCopyFrame(const std::function<bool()>& copy);
    // Copies a file (a link to one is followed), or with bAsLink a link as a link.
    bool CopyItem(const CString& source, const CString& targetFolder, bool bAsLink);
    // Unpacks an archive file into folder when the option asks for it and
    // the archive browser knows its type; false when it is to be copied.
    bool UnpackDroppedArchive(const CString& path, const CString& folder);
    // Reports a written path to the report-to tree: with the option to
    // refresh with each item, the tree relists at most once per 200 ms and
    // the last path waits for FinishCopyReports.
    void ReportCopied(const CString& path);
    void FinishCopyReports();
    // The failure of a drop, shown unless the user ended it.
    void ShowCopyError(const CString& text);

    wxTimer m_packTimer;
    bool m_bFilling = false;
    std::chrono::steady_clock::time_point m_tLastCopyPump;
    std::chrono::steady_clock::time_point m_tLastCopyRefresh;
    bool m_bCopyRefreshPending = false;
};
