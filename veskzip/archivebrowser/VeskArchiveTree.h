#pragma once

#include "platform/Collections.h"
#include "veskzip/browsers/VeskDragDropTree.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <wx/timer.h>

class CArchiveFormats;
class CArchiveOperations;
class CCloudDriveItem;
class CMainFrame;
class CSortStringArray;
class CVeskDataSource;
class CZipPacker;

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
    void DropTreeItem(const wxTreeItemId& dragItem, const wxTreeItemId& dropItem) override;
    // A file or folder of another program dropped on target: added to the
    // ZIP, JAR or XAP archive (or its folder) of target; on a plain folder
    // the first item (more false) creates an archive named after it and the
    // later ones are added to it. False (ending the drop) when nothing was
    // added: another target, the dialog cancelled, the replace declined, the
    // archive not created or opened (shown), the add failed (shown).
    bool DropExternalFile(const CString& path, const wxTreeItemId& target, bool more) override;
    // Each drop starts without the archive of the last.
    void ResetExternalDrop() override;
    // The items a drop adds to one open archive are one change of it: the
    // archive stays open from the first of them to the end of the drop,
    // whose close writes and flushes it once.
    void EndExternalDrop() override;
    // The relisting that a throttled report left for the end of the add.
    void FinishAddReports();
    // Opens the selected entry through the temporary folder.
    void OpenItem();

    // Drag and drop. A drop may land on a folder on disk (not the SugarSync
    // link folder), on an archive whose format can add files, or on a folder
    // entry of one; never while this tree drags, never on Quick Access.
    wxTreeItemId GetDropTargetItem(const wxTreeItemId& hit) override;
    // The first half of a drag of an archive or an entry: the data source
    // (private format; the entry's file list when the option lets entries
    // go to other programs), the drag state of the tree and the frame. Null
    // for any other item, or while an operation runs.
    std::unique_ptr<CVeskDataSource> BeginItemDrag(const wxTreeItemId& item);
    // The second half, after the drag: the drag state cleared, then the
    // messages of a failed extraction shown.
    void EndItemDrag();
    wxBitmap CreateItemDragImage(const wxTreeItemId& item) const;
    // Extracts the dragged entry into the temporary folder with the fixed
    // settings, asking nothing (a password prompt is cancelled; messages
    // wait until the drag has ended); false when it is not written.
    bool ExtractDraggedItem();

    // Editing archives whose format can edit them (create folder, rename,
    // delete). Each command opens the archive, makes one change through the
    // ZIP writer and closes it; the tree is patched by hand, not relisted.

    // Whether Create Folder applies to the selected item: an editable
    // archive, or a folder inside one. The answer is kept for the item's path
    // and the archive file's size and time, so the archive is opened once per
    // selection or change of the file, not at every idle update.
    bool CanCreateFolder() const;
    void CreateFolderInArchive();
    void StartRename();
    void DeleteSelectedEntry();
    // True when the label may take the new name. A case-only change renames
    // the entry too; a name that a file or folder entry already bears (in any
    // case, either kind) is refused, so are "." and "..".
    bool RenameFolderInArchive(const wxTreeItemId& item, const CString& entry, const CString& newName);
    // *pDeclined is set when the user answered No to the read-only question.
    bool RenameFileInArchive(const wxTreeItemId& item, const CString& entry, const CString& newName,
                             bool* pDeclined);
    bool DeleteFileFromArchive(const wxTreeItemId& item, const CString& entry);
    bool DeleteFolderFromArchive(const wxTreeItemId& item, const CString& entry);
    // The properties dialog of the selected entry (a file's or a folder's),
    // filled from its information text.
    void ShowItemProperties();
    // True while an edit rewrites an archive (its copy progress pumps events).
    bool IsEditRunning() const { return m_bEditRunning; }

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
    // What the end of a label edit does: 0 nothing (the edit reopens), 1
    // rename a folder entry, 2 rename a file entry; set by Rename and Create
    // Folder and left as it is afterwards.
    int m_nLabelEditMode = 0;
    // The entry whose label is edited ("/" form, no leading or trailing "/").
    CString m_strLabelEditEntry;

protected:
    void AppendQuickAccessItem(const CString& target, bool bFolder) override;
    QUICKACCESSLINKS GetQuickAccessLinks() const override;
    bool HasChildEntries(const CString& folder) const override { return HasSubfolders(folder); }
    void ResolveQuickAccess(const CString& below, CString& base, CString& rest) const override;
    const CQuickAccessMap& GetQuickAccessMap(const CVeskZipApp& app) const override;
    // Names on disk compare exactly; names inside an archive without regard to case.
    wxTreeItemId FindChildByName(const wxTreeItemId& parent, const CString& name) const override;

private:
    void OnSelChanged(wxTreeEvent& event);
    void OnItemActivated(wxTreeEvent& event);
    void OnBeginDrag(wxTreeEvent& event);
    // Messages of the drag's extraction (text, caption), shown after it.
    std::vector<std::pair<CString, CString>> m_arrDragMessages;
    void OnTimer(wxTimerEvent& event);
    void OnBeginLabelEdit(wxTreeEvent& event);
    void OnEndLabelEdit(wxTreeEvent& event);
    // The editable archive that holds path (empty when none), and the entry
    // path below it (empty for the archive itself).
    CString GetEditableArchive(const CString& path, CString* entry = nullptr) const;
    // The entry of item in an editable archive and whether it is a folder
    // (the reader asked); false for anything else, or when the archive does
    // not open (shown with bShow).
    bool FindEditableEntry(const wxTreeItemId& item, CString& entry, bool& bFolder, bool bShow) const;

    class CEditWork;
    // Takes the edit slot and opens the archive for a change; false (the
    // failure shown with its reason) when either cannot be had.
    bool OpenForChange(CEditWork& work, CZipPacker& packer, const CString& archive, const wchar_t* failure,
                       const wchar_t* caption);
    // The checks of both renames, then the archive opened for the change:
    // false when the name is refused (shown), unchanged (bUnchanged), or
    // the archive cannot be changed (shown).
    bool BeginRename(const wxTreeItemId& item, const CString& entry, const CString& newName, bool bFolder,
                     CEditWork& work, CZipPacker& packer, CString& newEntry, bool& bUnchanged);
    // Runs one change of the open archive and closes it, with the status
    // text and the wait cursor; a failure is shown with the writer's reason.
    bool RunChange(CZipPacker& packer, const wchar_t* status, const std::function<bool()>& change,
                   const wchar_t* failure, const wchar_t* caption);

    struct CREATEFOLDERRULE
    {
        CString strPath;
        std::int64_t nSize = -1;
        std::int64_t nModifiedNs = 0;
        std::uint64_t nInode = 0;
        bool bResult = false;
    };
    mutable CREATEFOLDERRULE m_createFolderRule;
    bool m_bEditRunning = false;
    // The add's reports relist the tree at most every 200 ms; the last one
    // waits for the end of the add.
    std::chrono::steady_clock::time_point m_tLastAddRelist;
    bool m_bAddRelistPending = false;
    std::unique_ptr<CArchiveOperations> m_pOperations;
    wxTimer m_packTimer;
    // The archive the running drop adds to (EndExternalDrop), and the
    // packer that holds it open; opened by the drop's first add to it.
    CZipPacker* OpenDropArchive(const CString& archivePath);
    std::unique_ptr<CZipPacker> m_pDropPacker;
    CString m_strDropPackerPath;
};
