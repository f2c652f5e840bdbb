#pragma once

#include "platform/Window.h"
#include "veskzip/app/LinkedFolders.h"
#include "veskzip/app/QuickAccessMap.h"
#include "veskzip/archivebrowser/ArchiveHistory.h"
#include "veskzip/bookmarks/Bookmarks.h"
#include "veskzip/dialogs/NameAndLevelRules.h"
#include "veskzip/filebrowser/FileHistory.h"
#include "veskzip/finder/FindSearch.h"
#include "veskzip/options/VeskZipOptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include <wx/frame.h>

class wxMenu;

class CCustomize;
class CVeskSplitter;
class CArchiveView;
class CFileView;
class CFinderArchiveView;
class CFinderFileView;
class CFindProgress;
class CVeskFileTree;
class CVeskArchiveTree;

// The main window: the archive browser above the archive finder on the
// left, the file browser above the file finder on the right, in nested
// splitters; it holds the options (as CVeskZipOptions), the bookmark roots,
// the temporary folder, the busy flags of the long operations, the
// navigation histories, the bookmark models behind the panes' drop-downs, and
// the working values of the next add or pack (as CPackValues).
class CMainFrame : public wxFrame, public CVeskZipOptions, public CPackValues, public IBookmarkIcons
{
public:
    CMainFrame();
    ~CMainFrame() override;

    // Creates the window, its client area and bars. args are the program's
    // arguments (an archive to open). False when the frame cannot be made.
    bool Create(const std::vector<CString>& args);

    // Tests the busy flags in order; at the first one set, asks that
    // operation to stop and returns true.
    bool IsOperationRunning();

    // The archive named by the arguments: joined with blanks, trimmed of
    // blanks and double quotes at both ends, made absolute; empty when
    // nothing is named or the path does not exist.
    static CString GetCommandLinePath(const std::vector<CString>& args, const CString& workingFolder);
    // The temporary folder below the user's temporary path, made private to
    // the user, and emptied when bEmpty is set. Empty when it cannot be used.
    static CString SetUpTempFolder(bool bEmpty);
    // The frame's first place on screen. Without a saved place: nine tenths
    // of the first work area, at least nMinWidth wide, centred in it. A saved
    // place keeps its position while its title bar shows on some work area,
    // else it is centred on the first; its size never exceeds its work area.
    static wxRect GetFirstWindowRect(const wxRect& saved, bool bSaved, int nMinWidth,
                                     const std::vector<wxRect>& workAreas);

    static const wxChar* const kTitle;
    static constexpr int kMinWidth = 480;
    static constexpr int kMinHeight = 360;

    // What the views, panes and trees read and set of the frame.
    const CVeskZipOptions& GetOptions() const { return *this; }
    CVeskSplitter* GetMainSplitter() const { return m_pSplitterMain; }
    CVeskSplitter* GetArchiveSplitter() const { return m_pSplitterArchive; }
    CVeskSplitter* GetFileSplitter() const { return m_pSplitterFile; }
    CArchiveView* GetArchiveView() const { return m_pArchiveView; }
    CFileView* GetFileView() const { return m_pFileView; }
    CFinderArchiveView* GetArchiveFinderView() const { return m_pArchiveFinderView; }
    CFinderFileView* GetFileFinderView() const { return m_pFileFinderView; }
    const CString& GetArchiveBookmarksFolder() const { return m_strArchiveBookmarksFolder; }
    const CString& GetFileBookmarksFolder() const { return m_strFileBookmarksFolder; }
    // A search runs with its progress window (the stop goes there), or none.
    void SetFindRunning(bool bRunning, HWND progress)
    {
        m_bFindRunning = bRunning ? 1 : 0;
        m_hFindProgress = progress;
    }
    // A split or merge runs with its progress window, or none.
    void SetSplitRunning(bool bRunning, HWND progress)
    {
        m_bSplitRunning = bRunning ? 1 : 0;
        m_hSplitProgress = progress;
    }
    // Split File and Merge Files: the dialog, then the run with its
    // progress window; a failure is shown in a message box. Neither starts
    // while a split or merge runs.
    void OnSplitFile();
    void OnMergeFiles();
    // The pump of a split or merge, after every block: the GUI's events and
    // the posted messages; a stop posted to the progress window sets the
    // stop request.
    void SplitDoEvents();
    // Sends the percentage (and the status line, when text is not empty) to
    // the progress window of the running split or merge.
    void UpdateSplitProgress(std::uint64_t done, std::uint64_t total, CString text);
    bool IsSplitRunning() const { return m_bSplitRunning != 0; }
    // What the Split File and Merge Files dialogs leave for the run.
    CString m_strSplitSource;
    CString m_strSplitFolder;
    int m_nSplitParts = 0;
    std::uint64_t m_nSplitPartSize = 0; // in units; past 64 bits the largest number
    int m_nSplitMode = 0;               // 0 by number of parts, 1 by part size
    int m_nSplitUnit = 0;               // 0 bytes, 1 Kbytes, 2 Mbytes, 3 Gbytes
    CString m_strMergeTarget;
    std::vector<CString> m_arrMergeParts;
    const CString& GetTempFolder() const { return m_strTempFolder; }
    void SetTempFolder(const CString& folder) { m_strTempFolder = folder; }
    const CString& GetCommandLinePath() const { return m_strCommandLinePath; }
    bool IsCommandLineArchiveOpened() const { return m_bCommandLineArchiveOpened; }
    // The folder selected in the file browser; empty when none.
    CString GetFileBrowserFolder() const;
    bool IsArchiveUnpackRunning() const { return m_bArchiveUnpackRunning != 0; }
    // Whether any extraction, pack, add, find or split runs now (asks nothing to stop).
    bool IsAnyOperationRunning() const
    {
        return m_bArchiveUnpackRunning || m_bFilePackRunning || m_bArchiveAddRunning || m_bFindRunning ||
               m_bSplitRunning;
    }
    void SetArchiveUnpackRunning(bool bRunning) { m_bArchiveUnpackRunning = bRunning ? 1 : 0; }
    void SetFilePackRunning(bool bRunning) { m_bFilePackRunning = bRunning ? 1 : 0; }
    void SetArchiveAddRunning(bool bRunning) { m_bArchiveAddRunning = bRunning ? 1 : 0; }
    bool IsArchiveAddRunning() const { return m_bArchiveAddRunning != 0; }
    bool IsFilePackRunning() const { return m_bFilePackRunning != 0; }
    bool IsArchiveQuickAccessMode() const { return m_bArchiveQuickAccessMode != 0; }
    void SetArchiveQuickAccessMode(bool bOn) { m_bArchiveQuickAccessMode = bOn ? 1 : 0; }
    const CString& GetSugarSyncLinkFolder() const { return m_linkedFolders.m_strSugarSyncLinkRoot; }
    // The SugarSync folders and links, and the loaders of the linked folders.
    // The browsers' refresh after each reported item: the last path each
    // tree was told of, and whether the tree refreshes although the option
    // to refresh with each item is off.
    void SetLastFileTreeUpdatePath(const CString& path) { m_strLastFileTreeUpdatePath = path; }
    const CString& GetLastFileTreeUpdatePath() const { return m_strLastFileTreeUpdatePath; }
    bool IsFileTreeRefreshForced() const { return m_bForceFileTreeRefresh != 0; }
    void ForceFileTreeRefresh(bool bForce) { m_bForceFileTreeRefresh = bForce ? 1 : 0; }
    void SetLastArchiveTreeUpdatePath(const CString& path) { m_strLastArchiveTreeUpdatePath = path; }
    const CString& GetLastArchiveTreeUpdatePath() const { return m_strLastArchiveTreeUpdatePath; }
    bool IsArchiveTreeRefreshForced() const { return m_bForceArchiveTreeRefresh != 0; }
    void ForceArchiveTreeRefresh(bool bForce) { m_bForceArchiveTreeRefresh = bForce ? 1 : 0; }
    // The histories as the panes show them.
    bool IsRecordingFileHistory() const { return m_bRecordFileHistory != 0; }
    std::int64_t GetFileHistoryPos() const { return m_nFileHistoryPos; }
    std::size_t GetFileHistoryCount() const { return m_arrFileHistory.size(); }
    const CFileHistory& GetFileHistoryEntry(std::size_t index) const { return *m_arrFileHistory[index]; }
    bool IsRecordingArchiveHistory() const { return m_bRecordArchiveHistory != 0; }
    std::int64_t GetArchiveHistoryPos() const { return m_nArchiveHistoryPos; }
    std::size_t GetArchiveHistoryCount() const { return m_arrArchiveHistory.size(); }
    const CArchiveHistory& GetArchiveHistoryEntry(std::size_t index) const { return *m_arrArchiveHistory[index]; }

    // The file browser's tree (null before the views exist).
    CVeskFileTree* GetFileTree() const;
    // The file browser's history is a log of visits: the path is appended
    // after every entry (also after a step back) and becomes current.
    void AddFileHistory(const CString& path);
    // One step back or forward, selecting that entry's path in the file tree
    // without recording it; false (nothing changes) when the step leaves the list.
    bool FileHistoryBack();
    bool FileHistoryForward();
    // Moves to the entry at nPos (as the history menus do).
    bool FileHistoryGoTo(std::int64_t nPos);
    void ClearFileHistory();
    // A volume was mounted (bArrival, root empty) or unmounted at root: the
    // browsers' drive roots and the drives combos follow.
    void OnDeviceChange(bool bArrival, const CString& root);

    // The archive browser's tree (null before the views exist).
    CVeskArchiveTree* GetArchiveTree() const;
    // The archive browser's history, as the file browser's; image is the
    // tree item's icon.
    void AddArchiveHistory(const CString& path, int image);
    bool ArchiveHistoryBack();
    bool ArchiveHistoryForward();
    bool ArchiveHistoryGoTo(std::int64_t nPos);
    void ClearArchiveHistory();
    // The enabling of Back, Forward and Clear History of one history.
    static bool CanHistoryBack(std::int64_t nPos) { return nPos > 0; }
    static bool CanHistoryForward(std::int64_t nPos, std::size_t count)
    {
        return nPos != -1 && nPos < static_cast<std::int64_t>(count) - 1;
    }

    // The text a history entry shows: the path without a trailing "/", from
    // after its last "/" on ("/" stays "/").
    static CString GetHistoryName(const CString& path);

    // The dynamic drop-downs of the panes' Back, Forward and Bookmarks
    // buttons (the panes' button ids). Fills the menu, remembers which list
    // it shows (GetPopupKind); false for any other button.
    bool OnShowPopupMenu(int nButtonId, wxMenu& menu);
    // Runs an item of the last filled drop-down: a history entry becomes
    // current and is selected, a bookmark's path is selected without adding
    // a history entry. An id that names nothing changes nothing.
    void OnHistoryOrBookmarkItem(int nId);
    // 0 archive Back, 1 archive Forward, 2 archive Bookmarks, 3 file Back,
    // 4 file Forward, 5 file Bookmarks; -1 before the first drop-down.
    int GetPopupKind() const { return m_nPopupKind; }

    // The bookmark models, reloaded from their folder trees.
    bool ReloadArchiveBookmarks(const CString& folder);
    bool ReloadFileBookmarks(const CString& folder);
    // The bookmark root folder holds at least one file or sub-folder.
    bool HasArchiveBookmarks() const;
    bool HasFileBookmarks() const;
    // Mode 0: the icon of the path's file type by its extension, without
    // touching the disk; mode 1: the icon of the path itself; else -1.
    int GetBookmarkIconIndex(const CString& path, int nMode);
    int GetPathIconIndex(const CString& path) override { return GetBookmarkIconIndex(path, 1); }
    int GetFolderIconIndex() override { return m_nFolderIconIndex; }
    int GetExtensionIconIndex(const CString& extension) override { return GetBookmarkIconIndex(extension, 0); }

    // Adding a bookmark of a browser item: the add-bookmark dialog chooses
    // the folder and the label (m_strNewBookmarkFolder, m_strNewBookmarkName),
    // then the bookmark file is written; a failure is shown in a message box.
    void AddFileBookmark(const CString& path);
    void AddArchiveBookmark(const CString& path, int image);
    // What the add-bookmark dialog is shown with.
    struct ADDBOOKMARK
    {
        CString strTitle;
        CString strRootFolder;
        CString strLabel;
        int nHelpTopic = 0; // 1 archive bookmarks, 2 file bookmarks
    };
    // Shows the add-bookmark dialog; true on OK with the new folder and name
    // set. Empty while the program has no such dialog (nothing is added).
    // The frame installs CAddBookmark; tests may put a script in its place.
    std::function<bool(CMainFrame&, const ADDBOOKMARK&)> m_fnAddBookmarkDialog;
    CString m_strNewBookmarkFolder;
    CString m_strNewBookmarkName;
    // The label proposed for a path: its last component without its extension.
    static CString ProposeBookmarkLabel(const CString& path);
    // Write the bookmark file folder/name.vkb ([FileBookmark] Type, Path or
    // [ArchiveBookmark] Type, Icon, Path); false with the reason in error.
    static bool WriteFileBookmark(const CString& folder, const CString& name, const CString& path, CString& error);
    static bool WriteArchiveBookmark(const CString& folder, const CString& name, const CString& path, int image,
                                     int folderImage, CString& error);

    // Tools > Manage Bookmarks: the manager of the file or the archive store.
    void OpenBookmarksManager(bool bFileBookmarks);

    // The finder rows: shown or hidden with their panes.
    void OnShowArchiveFinder();
    void OnShowFileFinder();
    bool IsArchiveFinderShown() const { return m_bArchiveFinderShown != 0; }
    bool IsFileFinderShown() const { return m_bFileFinderShown != 0; }

    // The searches (MainFrameFind.cpp). The settings, the stop state and the
    // walks; the hooks lead to the progress dialog, the pump, the question
    // and the result panes while a search runs.
    CFindSearch m_find;
    bool IsFindRunning() const { return m_bFindRunning != 0; }
    // The file browser's Find: the dialog, then the search from startPath
    // (bQuickAccessItem: the item lies below a Quick Access root).
    void OnFindFiles(const CString& startPath, bool bQuickAccessItem);
    void FindFilesFrom(const CString& startPath, bool bQuickAccessItem);
    // The archive browser's Find: the dialog, then the search. The root
    // facts come from the archive pane's Find rule: the item is a file or a
    // folder inside an archive, and that folder (m_find's restriction).
    void OnFindArchives(const CString& startPath, bool bQuickAccessItem, bool bRootIsFile);
    void FindArchivesFrom(const CString& startPath, bool bQuickAccessItem);
    // Runs the pending messages; WM_FIND_STOP posted to the progress dialog
    // becomes the stop request.
    void DoEvents();
    // A visual style (210 to 220): remembered as "ApplicationLook" in the
    // profile; wx draws with the desktop's theme whatever the style.
    void OnApplicationLook(int nId);
    // The address of the product's home page (a profile setting); the Home
    // Page command is disabled while it is empty.
    static CString GetHomePageAddress();
    // F6 and Shift+F6: the focus moves to the next or previous shown pane.
    void ActivateNextPane(bool bNext);

    // The Options command: the dialog, then the restart notice when needed.
    void OnOptions(wxCommandEvent& event);
    // The customise button of a tool bar: the Customize window (made once,
    // modeless) at the tool bar whose button was pressed.
    void OnViewCustomize(wxCommandEvent& event);
    CCustomize* GetCustomize() const { return m_pCustomize; }

    // The state of a drag out of the archive tree: the cursor is outside
    // the program, the button was released there, the drag image is hidden,
    // how often the file list was asked for and what its one extraction
    // gave, and whether the drag offers a file to other programs. Without
    // pointer tests, a request for the list stands for a drop outside.
    BOOL m_bDragOutside = FALSE;
    BYTE m_bDroppedOutside = 0;
    BOOL m_bDragImageHidden = FALSE;
    int m_nDragRenderCount = 0;
    BOOL m_bDragRenderResult = FALSE;
    BYTE m_bDragOffersFile = 0;

private:
    CCustomize* m_pCustomize = nullptr;
    CVeskSplitter* m_pSplitterMain = nullptr;
    CVeskSplitter* m_pSplitterArchive = nullptr;
    CVeskSplitter* m_pSplitterFile = nullptr;
    CArchiveView* m_pArchiveView = nullptr;
    CFileView* m_pFileView = nullptr;
    CFinderArchiveView* m_pArchiveFinderView = nullptr;
    CFinderFileView* m_pFileFinderView = nullptr;
    BYTE m_bArchiveFinderShown = 0;
    BYTE m_bFileFinderShown = 0;
    CString m_strTempFolder;
    CString m_strArchiveBookmarksFolder;
    CString m_strFileBookmarksFolder;
    CString m_strCommandLinePath;
    // The path named on the command line is an archive that opened.
    bool m_bCommandLineArchiveOpened = false;
    int m_nFolderIconIndex = -1;

    CBookmarks m_FileBookmarks;
    CBookmarks m_ArchiveBookmarks;

    // Busy flags of the long operations, set by the code that runs them.
    BYTE m_bArchiveUnpackRunning = 0;
    BYTE m_bFilePackRunning = 0;
    BYTE m_bArchiveAddRunning = 0;
    BYTE m_bFindRunning = 0;
    BYTE m_bSplitRunning = 0;
    HWND m_hFindProgress = nullptr;
    HWND m_hSplitProgress = nullptr;
    BYTE m_bSplitStopRequested = 0;
    BYTE m_bSplitStopped = 0;
    // Runs the split or the merge the dialog left, with its progress window.
    void RunSplitOrMerge(bool bMerge);

    std::vector<std::unique_ptr<CFileHistory>> m_arrFileHistory;
    std::int64_t m_nFileHistoryPos = -1;
    BYTE m_bRecordFileHistory = 1;
    BYTE m_bForceFileTreeRefresh = 0;
    CString m_strLastFileTreeUpdatePath;
    BYTE m_bArchiveQuickAccessMode = 0;
    CLinkedFolders m_linkedFolders;

    std::vector<std::unique_ptr<CArchiveHistory>> m_arrArchiveHistory;
    std::int64_t m_nArchiveHistoryPos = -1;
    BYTE m_bRecordArchiveHistory = 1;
    BYTE m_bForceArchiveTreeRefresh = 0;
    CString m_strLastArchiveTreeUpdatePath;

    int m_nPopupKind = -1;

    // The file browser's Quick Access links, the browser trees, and the watch
    // on mounted volumes.
    void InitBrowsers();
    void WatchVolumes();
    void UnwatchVolumes();
    void* m_pVolumeMonitor = nullptr; // GVolumeMonitor

    // Places the frame by GetFirstWindowRect on the displays' work areas,
    // wide enough for both browsers' tool bars.
    void PlaceOnScreen();
    // Once the archive tree has its size, scrolls its selection into view.
    void OnIdleShowSelection(wxIdleEvent& event);
    bool m_bLayoutRestored = false;
    // The splitters' borders and bar around the two browsers, in pixels.
    static constexpr int kSplitterOverhead = 24;

    bool OnCreateClient();
    bool OnCreate(const std::vector<CString>& args);
    void CreateMenuBar();
    void BindMenuCommands();
    void SetUpAccelerators();
    void OnUpdateMenuCommand(wxUpdateUIEvent& event);
    // Selects a path in a browser tree without recording it in its history.
    void SelectWithoutHistory(bool bArchive, const CString& path);
    // Shows or hides a finder row with its pane.
    void ShowFinder(bool bArchive);
    void SetUpBookmarkFolders();
    // Installs the add-bookmark dialog and the Bookmarks managers' commands.
    void SetUpBookmarkDialogs();
    void OnClose(wxCloseEvent& event);
    // The progress dialog and the hooks of m_find around one search; the
    // count message and the finder row at its end.
    void BeginFind(bool bArchive);
    // The walk from a start path: the Quick Access link folder searches each
    // link's target (searchLink gets the target and whether it is a folder),
    // the SugarSync folder each SugarSync folder, any other path itself
    // (searchPath gets the path and the Quick Access flag).
    void SearchFrom(const CString& start, const CString& quickAccessFolder, const CQuickAccessMap& links,
                    bool bQuickAccessItem, const std::function<void(const CString&, bool)>& searchPath,
                    const std::function<void(const CString&, bool)>& searchLink);
    void EndFind(bool bArchive);
    std::unique_ptr<CFindProgress> m_pFindProgress;
};
