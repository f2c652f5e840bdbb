// The two searches of the main frame: their start from the browsers' Find
// commands, the progress dialog, the pump and the end with the count message.
#include "veskzip/frame/MainFrame.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "veskzip/app/CloudDriveItem.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/archivebrowser/ArchiveFormats.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/finder/FindDialogs.h"
#include "veskzip/finder/FinderDock.h"
#include "veskzip/views/FinderArchiveView.h"
#include "veskzip/views/FinderFileView.h"
#include "veskzipcore/common/Messages.h"

#include <vector>

// Runs the file search and the archive search, which share m_find and one progress dialog. A Find
// command asks for the masks, BeginFind connects m_find with the dialog and the result dock,
// SearchFrom picks the start points, and EndFind disconnects everything and reports the count. The
// search runs inside these calls and keeps the window alive by pumping messages through DoEvents,
// so commands can arrive in the middle of it. That is why the entry points test m_bFindRunning,
// and why each BeginFind needs its EndFind.
void CMainFrame::DoEvents()
{
    // Messages go first, so that a stop pressed just now can be picked up by the test below in the
    // same call.
    PumpMessages();
    if (m_pFindProgress && TakePendingStop(m_pFindProgress->GetSafeHwnd(), WM_FIND_STOP))
        m_find.RequestStop();
}

void CMainFrame::BeginFind(bool bArchive)
{
    CFinderDock* dock = bArchive ? static_cast<CFinderDock*>(m_pArchiveFinderView->GetDock())
                                 : static_cast<CFinderDock*>(m_pFileFinderView->GetDock());
    dock->BeginSearch();
    m_pFindProgress = std::make_unique<CFindProgress>(this);
    m_find.Begin();
    SetFindRunning(true, m_pFindProgress->GetSafeHwnd());
    CFindProgress* progress = m_pFindProgress.get();
    // The string is sent as a bare pointer, which is enough because SendMessage returns only after
    // the dialog has handled it. The captured dialog pointer is valid until EndFind, which drops
    // this callback before it destroys the dialog.
    m_find.m_fnProgress = [progress](const CString& path) {
        progress->SendMessage(WM_FIND_PROGRESS, 0, reinterpret_cast<LPARAM>(path.GetString()));
    };
    m_find.m_fnPump = [this] { DoEvents(); };
    m_find.m_fnAskInterrupt = [] {
        return GetEngineHost().MessageBox(L"Interrupt the find?", kTitle, MB_YESNO | MB_ICONQUESTION) == IDYES;
    };
    // The dock pointer is captured by value, as the local variable ends with this method while the
    // callback lives through the search.
    auto add = [dock](const CFileInfo& hit) { dock->AddFoundItem(hit); };
    // Just one of the two receivers is set, so hits of one search cannot land in the other's dock.
    // The explicit std::function type gives both branches of the choice a common type with
    // nullptr.
    m_find.m_fnAddFile = bArchive ? nullptr : std::function<void(const CFileInfo&)>(add);
    m_find.m_fnAddArchiveItem = bArchive ? std::function<void(const CFileInfo&)>(add) : nullptr;
}

void CMainFrame::EndFind(bool bArchive)
{
    CFinderDock* dock = bArchive ? static_cast<CFinderDock*>(m_pArchiveFinderView->GetDock())
                                 : static_cast<CFinderDock*>(m_pFileFinderView->GetDock());
    SetFindRunning(false, nullptr);
    // These callbacks hold the dialog, the frame or the dock and go before the dialog does. The
    // interrupt question captures nothing and may stay.
    m_find.m_fnProgress = nullptr;
    m_find.m_fnPump = nullptr;
    m_find.m_fnAddFile = nullptr;
    m_find.m_fnAddArchiveItem = nullptr;
    m_pFindProgress.reset();
    const int count = dock->GetFoundCount();
    // The finder opens before the message box, so the hits are already visible behind it. A search
    // without hits leaves the views as they are.
    if (count >= 1 && !(bArchive ? m_bArchiveFinderShown : m_bFileFinderShown)) {
        if (bArchive)
            OnShowArchiveFinder();
        else
            OnShowFileFinder();
    }
    // One archive that could not be read turns the message into a warning, even if there are hits.
    const bool bUnread = !m_find.GetUnreadArchives().empty();
    GetEngineHost().MessageBox(m_find.GetEndMessage(count), kTitle,
                               MB_OK | (bUnread ? MB_ICONWARNING : MB_ICONINFORMATION));
    dock->EndSearch(count);
    m_bArchiveQuickAccessMode = 0;
}

void CMainFrame::OnFindFiles(const CString& startPath, bool bQuickAccessItem)
{
    if (m_bFindRunning)
        return; // one search at a time: both share the find state
    CFindFiles dialog(this);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // The choices are stored in m_find because FindFilesFrom reads them there; it can also be
    // called without the dialog and then uses the values of the last search.
    m_find.m_strFindFileMask = dialog.m_strMask;
    m_find.m_bFindFileSubfolders = dialog.m_bSubfolders;
    FindFilesFrom(startPath, bQuickAccessItem);
}

void CMainFrame::SearchFrom(const CString& start, const CString& quickAccessFolder, const CQuickAccessMap& links,
                            bool bQuickAccessItem, const std::function<void(const CString&, bool)>& searchPath,
                            const std::function<void(const CString&, bool)>& searchLink)
{
    CVeskZipApp* app = GetVeskZipApp();
    // Without the first test an empty start would match a Quick Access folder that is not set.
    const bool bQuickRoot = !quickAccessFolder.IsEmpty() && start == quickAccessFolder;
    // The mode must be set before the branches below, as they hand it on to searchPath.
    m_bArchiveQuickAccessMode = bQuickRoot || bQuickAccessItem ? 1 : 0;
    if (bQuickRoot) {
        // The links of the Quick Access folder, each searched at its target.
        std::vector<FOLDERITEM> items;
        ListFolder(start, items);
        for (const FOLDERITEM& item : items) {
            // A stop inside one item ends only that item's search, so the loop has to ask again
            // before the next.
            if (m_find.IsStopped())
                break;
            const CString link = JoinPath(start, item.strName);
            const CString target = CVeskZipApp::LookupQuickAccessLink(links, link);
            // A link missing from the map is searched under its own path. Folder or file is
            // decided by the link, not by the looked-up target.
            searchLink(target.IsEmpty() ? link : target, GetFileStatus(link).bIsFolder);
        }
    } else if (app && !GetSugarSyncLinkFolder().IsEmpty() && start == GetSugarSyncLinkFolder()) {
        // This start folder only gathers the cloud items, so each item's own folder is searched in
        // its place.
        for (const auto& item : app->m_arrSugarSyncItems) {
            if (m_find.IsStopped())
                break;
            searchPath(item->m_strFolder, m_bArchiveQuickAccessMode != 0);
        }
    } else {
        searchPath(start, m_bArchiveQuickAccessMode != 0);
    }
}

void CMainFrame::FindFilesFrom(const CString& startPath, bool bQuickAccessItem)
{
    CVeskZipApp* app = GetVeskZipApp();
    if (m_bFindRunning || !m_pFileFinderView || !app)
        return;
    BeginFind(false);
    SearchFrom(
        startPath, app->m_strFileQuickAccessFolder, app->m_mapFileQuickAccess, bQuickAccessItem,
        [this](const CString& path, bool bQuick) { m_find.FindFiles(path, bQuick); },
        [this](const CString& target, bool bFolder) {
            // Links follow what the browser shows: a file link needs files to be shown, and a
            // folder link needs folders to be shown and the search to include subfolders. Any
            // other link is skipped.
            if (!bFolder && m_bShowFilesInQuickAccessFileBrowser)
                m_find.FindOneFile(target, true);
            else if (bFolder && m_bShowFoldersInQuickAccessFileBrowser && m_find.m_bFindFileSubfolders)
                m_find.FindFiles(target, true);
        });
    EndFind(false);
}

void CMainFrame::OnFindArchives(const CString& startPath, bool bQuickAccessItem, bool bRootIsFile)
{
    if (m_bFindRunning)
        return;
    CFindArchives dialog(this, bRootIsFile);
    if (dialog.ShowModal() != wxID_OK)
        return;
    m_find.m_strFindArchiveMask = dialog.m_strArchiveMask;
    m_find.m_strFindEntryMask = dialog.m_strFileMask;
    m_find.m_bFindArchiveSubfolders = dialog.m_bSubfolders;
    m_find.m_strFindMode = dialog.m_strMode;
    FindArchivesFrom(startPath, bQuickAccessItem);
}

void CMainFrame::FindArchivesFrom(const CString& startPath, bool bQuickAccessItem)
{
    CVeskArchiveTree* tree = GetArchiveTree();
    CVeskZipApp* app = GetVeskZipApp();
    // All conditions are tested before BeginFind, since from there on the method must reach
    // EndFind.
    if (m_bFindRunning || !m_pArchiveFinderView || !tree || !app)
        return;
    // The formats belong to the tree and are only borrowed for the search. They have to be set
    // before FindFormat is called below, and the pointer is cleared again before EndFind.
    m_find.m_pFormats = &tree->GetFormats();
    CString start = startPath;
    // From a folder "/d/a.zip/docs" the search then starts at "/d/a.zip".
    if (m_find.m_bFindInArchiveFolder) // the archive that holds the folder
        m_find.m_pFormats->FindFormat(startPath, &start);
    BeginFind(true);
    SearchFrom(
        start, app->m_strArchiveQuickAccessFolder, app->m_mapArchiveQuickAccess, bQuickAccessItem,
        [this](const CString& path, bool bQuick) { m_find.FindArchivesInPath(path, bQuick); },
        [this](const CString& target, bool bFolder) {
            if (bFolder && m_bShowFoldersInQuickAccessArchiveBrowser && m_find.m_bFindArchiveSubfolders) {
                // The cheap extension test comes before PathExists, so the disk is asked only
                // about links that name an archive.
                m_find.FindArchivesInPath(target, true);
            } else if (!bFolder && m_bShowArchivesInQuickAccessArchiveBrowser &&
                       m_find.m_pFormats->IsArchiveExtension(target) && PathExists(target)) {
                m_find.FindArchivesInPath(target, true);
                m_find.CheckInterrupt(target);
            }
        });
    m_find.m_pFormats = nullptr;
    EndFind(true);
}
