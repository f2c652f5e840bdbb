#pragma once

#include "veskzip/browsers/BrowserDock.h"

class CVeskArchiveTree;

// Command ids of the archive browser's tool bar and context menu: the pane's
// command numbers less 20000, as wx takes window and menu ids below 32767.
enum : int {
    ID_ARCHIVE_BACK = 12778,
    ID_ARCHIVE_FORWARD = 12779,
    ID_ARCHIVE_BOOKMARKS = 12780,
    ID_ARCHIVE_DRIVES = 12781,
    ID_ARCHIVE_SYNC = 12782,
    ID_ARCHIVE_ADD_BOOKMARK = 12815,
    ID_ARCHIVE_RENAME = 12876,
    ID_ARCHIVE_DELETE = 12877,
    ID_ARCHIVE_CREATE_FOLDER = 12878,
    ID_ARCHIVE_FIND = 12879,
    ID_ARCHIVE_PROPERTIES = 12880,
    ID_ARCHIVE_EMAIL = 12904,
    ID_ARCHIVE_EXTRACT = 12907,
    ID_ARCHIVE_ADD_TO_QUICK_ACCESS = 12910,
    ID_ARCHIVE_REMOVE_FROM_QUICK_ACCESS = 12912,
};

// The "Archive Browser" pane: its tool bar (history, bookmarks, drives
// combo, sync, extract) above the archive tree, its context menu and the
// enabling of its commands by the selected item.
class CArchiveDock : public CBrowserDock
{
public:
    explicit CArchiveDock(wxWindow* parent);

    static constexpr int kPaneId = 22001; // window ids stay below 32767
    static constexpr int kToolBarId = 312;

    // Whether the command is enabled for the tree's selected item.
    bool IsCommandEnabled(int nId) const override;
    // The enabling rule of the table, also for commands whose work is not
    // built into this pane yet (those stay disabled).
    bool IsCommandAllowed(int nId) const;
    // Runs a command as its button or menu item does.
    void RunCommand(int nId) override;
    // Builds the context menu for the selected item (as shown on a right click).
    wxMenu* CreateContextMenu() const override;

    CVeskArchiveTree* m_wndTree = nullptr;

    // The Find rule's facts about the selected item: whether Find is
    // allowed, whether the search root is a file (an archive, or a folder
    // inside one) and the folder inside an archive the search is limited to.
    struct FINDROOT
    {
        bool bAllowed = false;
        bool bRootIsFile = false;
        bool bInArchiveFolder = false;
        CString strArchiveFolder; // "/" separators, no "/" at either end
    };
    // Runs the rule: an entry's archive is opened with a reader of its own
    // (never the tree's reader slot, which an extraction may hold) that asks
    // for no password. Run when the selection changes and at the command.
    FINDROOT GetFindRoot() const;
    const FINDROOT& GetCachedFindRoot() const { return m_findRoot; }

protected:
    std::int64_t GetHistoryPos(const CMainFrame& frame) const override;
    std::int64_t GetHistoryCount(const CMainFrame& frame) const override;
    const CString& GetHistoryName(const CMainFrame& frame, std::size_t index) const override;
    void HistoryStep(CMainFrame& frame, bool bBack) override;

private:
    FINDROOT m_findRoot;
    void OnFind();
    // An extraction, an edit or another of the frame's operations runs.
    bool IsOperationRunning() const;
    void OnSyncWithFileBrowser();
    void OnExtract();
};
