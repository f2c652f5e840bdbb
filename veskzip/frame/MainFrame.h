#pragma once

#include "platform/Window.h"
#include "veskzip/bookmarks/Bookmarks.h"
#include "veskzip/options/VeskZipOptions.h"

#include <vector>
#include <wx/frame.h>

class CVeskSplitter;
class CArchiveView;
class CFileView;
class CFinderArchiveView;
class CFinderFileView;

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

private:
    bool OnCreateClient();
    bool OnCreate(const std::vector<CString>& args);
    void CreateMenuBar();
    void SetUpBookmarkFolders();
    void OnClose(wxCloseEvent& event);
};
