#pragma once

#include "veskzip/browsers/BrowserDock.h"

#include <functional>

class CFileProperties;
class CFolderProperties;
class CVeskFileTree;

// Command ids of the file browser's tool bar and context menu: the pane's
// command numbers less 20000, as wx takes window and menu ids below 32767.
enum : int {
    ID_FILE_BACK = 12783,
    ID_FILE_FORWARD = 12784,
    ID_FILE_BOOKMARKS = 12785,
    ID_FILE_DRIVES = 12786,
    ID_FILE_SYNC = 12787,
    ID_FILE_RENAME = 12793,
    ID_FILE_DELETE = 12795,
    ID_FILE_CREATE_FOLDER = 12796,
    ID_FILE_PROPERTIES = 12797,
    ID_FILE_ADD_BOOKMARK = 12814,
    ID_FILE_FIND = 12859,
    ID_FILE_CREATE_OR_ADD = 12908,
    ID_FILE_ADD_TO_QUICK_ACCESS = 12914,
    ID_FILE_REMOVE_FROM_QUICK_ACCESS = 12916,
};

// The "File Browser" pane: its tool bar (history, bookmarks, drives combo,
// sync, create or add) above the file tree, its context menu, the enabling
// of its commands by the selected item, and the properties dialogs.
class CFileDock : public CBrowserDock
{
public:
    explicit CFileDock(wxWindow* parent);

    static constexpr int kPaneId = 12002; // window ids stay below 32767
    static constexpr int kToolBarId = 314;

    // Whether the command is enabled for the tree's selected item.
    bool IsCommandEnabled(int nId) const override;
    // The enabling rule of the table, also for commands whose work is not
    // built into this pane yet (those stay disabled).
    bool IsCommandAllowed(int nId) const;
    // Runs a command as its button or menu item does.
    void RunCommand(int nId) override;

    // Fills the properties of a file or of a folder on disk.
    static void FillFileProperties(const CString& path, CFileProperties& dialog);
    static void FillFolderProperties(const CString& path, CFolderProperties& dialog);
    // Builds the context menu for the selected item (as shown on a right click).
    wxMenu* CreateContextMenu() const override;

    // Set by the archive browser: selects a path in its tree. Sync with
    // Archive Browser stays disabled while it is not set.
    std::function<bool(const CString&)> m_fnArchiveSelectPath;

    CVeskFileTree* m_wndTree = nullptr;

protected:
    std::int64_t GetHistoryPos(const CMainFrame& frame) const override;
    std::int64_t GetHistoryCount(const CMainFrame& frame) const override;
    const CString& GetHistoryName(const CMainFrame& frame, std::size_t index) const override;
    void HistoryStep(CMainFrame& frame, bool bBack) override;

private:
    void OnProperties();
    void OnSyncWithArchiveBrowser();
};
