#pragma once

#include "platform/Collections.h"
#include "veskzip/browsers/VeskDragDropTree.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <wx/timer.h>

class CCloudDriveItem;
class CMainFrame;
class CSortStringArray;
class CUnpackProgress;
class CZipUnpacker;

// Archive type codes of a path, derived from its extension.
enum ARCHIVETYPE : int {
    ARCHIVE_NONE = 0,
    ARCHIVE_ZIP = 1,
    ARCHIVE_CAB = 2,
    ARCHIVE_JAR = 3,
    ARCHIVE_RAR = 4,
    ARCHIVE_ACE = 5,
    ARCHIVE_7Z = 6,
    ARCHIVE_XAP = 7,
    ARCHIVE_GZIP = 8,
    ARCHIVE_TAR = 9,
    ARCHIVE_7Z_VOLUMES = 10,
    ARCHIVE_BZIP2 = 11,
    ARCHIVE_ISO = 12,
    ARCHIVE_CUSTOM_ZIP = 13,
    ARCHIVE_XZ = 14,
    ARCHIVE_EXE_ZIP = 100,
};

// Whether the type is read by the ZIP reader (ZIP, JAR, XAP, custom, program file).
bool IsZipFamilyType(int type);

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
    static constexpr std::uintptr_t kUnpackTimerId = 1001;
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

    // Paths and types.
    CString GetItemPath(const wxTreeItemId& item) const override;
    int GetArchiveType(const CString& path) const;
    CString GetArchivePath(const CString& path) const;
    bool IsArchiveExtension(const CString& filePath) const;
    int ProbeSelfExtractingArchive(const CString& filePath) const;
    bool IsUserArchiveExtension(const CString& upperExtension) const;

    // Building items.
    wxTreeItemId InsertFolderItem(const wxTreeItemId& parent, const CString& path, const wxTreeItemId& insertAfter);
    wxTreeItemId InsertArchiveEntryItem(const wxTreeItemId& parent, const CString& name, bool bIsFolder);
    bool HasSubfolders(const CString& folder) const;
    void FillFolderItem(const wxTreeItemId& item, const CString& folder);
    void ExpandItem(const wxTreeItemId& item) override;

    // ZIP listing of one level, and the status text of a ZIP path.
    void ListZipArchive(const wxTreeItemId& item, const CString& path);
    CString GetZipItemInfo(const CString& path) const;
    // "Objects: n (including archives: n)" of a folder on disk.
    CString CountFolderObjects(const CString& folder) const;
    // The status text of any path of the tree.
    CString GetItemInfoText(const CString& path) const;

    // The reader slot of the running operation.
    bool OpenUnpacker(const CString& archivePath, int type);
    bool IsUnpackerFolder(const CString& entry, int type);
    void CloseUnpacker(int type);
    bool UnpackArchiveTo(const CString& destination, int type, CUnpackProgress* dialog);
    bool UnpackFolderTo(const CString& entry, const CString& destination, int type, CUnpackProgress* dialog);
    bool UnpackFileTo(const CString& entry, const CString& destination, int type, CUnpackProgress* dialog);
    bool UnpackFolderForDrag(const CString& entry, const CString& destination, int type, CUnpackProgress* dialog);
    bool UnpackFileForDrag(const CString& entry, const CString& destination, int type, CUnpackProgress* dialog);
    // True while an operation holds the reader slot: another must not start.
    bool IsBusy() const;

    // Extracts the archive, folder or file that the path names into an
    // existing destination folder.
    void ExtractItem(const CString& path, const CString& destination, int type);
    // An item of this tree dropped on the file tree (m_pReportTree, whose
    // m_hTargetItem is dropItem): extracts it into the drop item's folder.
    void DropTreeItem(const wxTreeItemId& dragItem, const wxTreeItemId& dropItem);
    // Opens the selected entry through the temporary folder.
    void OpenItem();

    LRESULT OnArchiveTreeUpdate(WPARAM wParam, LPARAM lParam);
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The one-second ticks to the progress dialogs.
    void StartUnpackTimer(HWND progressWnd);
    void StopUnpackTimer();
    void StartPackTimer(HWND progressWnd);
    void StopPackTimer();

    // Called with the progress dialog of an extraction before its work
    // starts (tests press Stop there).
    static std::function<void(CUnpackProgress*)>& UnpackStartHook();

    int m_nFolderImage = -1;
    int m_nFolderOpenImage = -1;
    CStringArray m_arrArchiveTypes;
    int m_nOwnDrag = 0;
    std::unique_ptr<CZipUnpacker> m_pUnpacker;
    HWND m_hUnpackStopWnd = nullptr;
    HWND m_hPackStopWnd = nullptr;
    CString m_strDropArchivePath;
    CStringArray m_arrCustomArchives;
    std::uintptr_t m_nUnpackTimer = 0;
    HWND m_hUnpackProgressWnd = nullptr;
    std::uintptr_t m_nPackTimer = 0;
    HWND m_hPackProgressWnd = nullptr;

protected:
    bool HasChildEntries(const CString& folder) const override { return HasSubfolders(folder); }
    void ResolveQuickAccess(const CString& below, CString& base, CString& rest) const override;
    const CQuickAccessMap& GetQuickAccessMap(const CVeskZipApp& app) const override;
    // Names on disk compare exactly; names inside an archive without regard to case.
    wxTreeItemId FindChildByName(const wxTreeItemId& parent, const CString& name) const override;

private:
    // Shows an error box owned by the window in front.
    void ShowError(const CString& text, const CString& caption);
    // The message of a failed open of the archive.
    CString OpenErrorText(int type) const;

    void OnSelChanged(wxTreeEvent& event);
    void OnItemActivated(wxTreeEvent& event);
    void OnTimer(wxTimerEvent& event);

    wxTimer m_unpackTimer;
    wxTimer m_packTimer;
    bool m_bOperationRunning = false;
};
