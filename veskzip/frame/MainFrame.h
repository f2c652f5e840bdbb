#pragma once

#include "platform/Window.h"
#include "veskzip/archivebrowser/ArchiveHistory.h"
#include "veskzip/bookmarks/Bookmarks.h"
#include "veskzip/filebrowser/FileHistory.h"
#include "veskzip/options/VeskZipOptions.h"

#include <memory>
#include <vector>
#include <wx/frame.h>

class CVeskSplitter;
class CArchiveView;
class CFileView;
class CFinderArchiveView;
class CFinderFileView;
class CVeskFileTree;
class CVeskArchiveTree;

// The main window: the archive browser above the archive finder on the
// left, the file browser above the file finder on the right, in nested
// splitters; it holds the options (as CVeskZipOptions), the bookmark roots,
// the temporary folder and the busy flags of the long operations.
class CMainFrame : public wxFrame, public CVeskZipOptions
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

    static const wxChar* const kTitle;
    static constexpr int kMinWidth = 480;
    static constexpr int kMinHeight = 360;

    // The file browser's tree (null before the views exist).
    CVeskFileTree* GetFileTree() const;
    // The file browser's history: entries after the current one are dropped,
    // the path is appended and becomes current.
    void AddFileHistory(const CString& path);
    // One step back or forward, selecting that entry's path in the file tree
    // without recording it; false when the step leaves the list.
    bool FileHistoryBack();
    bool FileHistoryForward();
    // Moves to the entry at nPos (as the history menus do).
    bool FileHistoryGoTo(std::int64_t nPos);
    // A volume was mounted (bArrival, root empty) or unmounted at root: the
    // browsers' drive roots and the drives combos follow.
    void OnDeviceChange(bool bArrival, const CString& root);

    std::vector<std::unique_ptr<CFileHistory>> m_arrFileHistory;
    std::int64_t m_nFileHistoryPos = -1;
    BYTE m_bRecordFileHistory = 1;
    BYTE m_bForceFileTreeRefresh = 0;
    CString m_strLastFileTreeUpdatePath;
    BYTE m_bArchiveQuickAccessMode = 0;
    CString m_strSugarSyncLinkFolder;

    // The archive browser's tree (null before the views exist).
    CVeskArchiveTree* GetArchiveTree() const;
    // The archive browser's history, as the file browser's.
    void AddArchiveHistory(const CString& path, int image, const CString& name);
    bool ArchiveHistoryBack();
    bool ArchiveHistoryForward();
    bool ArchiveHistoryGoTo(std::int64_t nPos);

    std::vector<std::unique_ptr<CArchiveHistory>> m_arrArchiveHistory;
    std::int64_t m_nArchiveHistoryPos = -1;
    BYTE m_bRecordArchiveHistory = 1;
    BYTE m_bForceArchiveTreeRefresh = 0;
    CString m_strLastArchiveTreeUpdatePath;

private:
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
    void SetUpBookmarkFolders();
    void OnClose(wxCloseEvent& event);
};
