// The commands of the archive browser's pane and their enabling rules.
#include "veskzip/archivebrowser/ArchiveDock.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/archivebrowser/ArchiveOperations.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/common/SendFileTo.h"
#include "veskzip/filebrowser/VeskFileTree.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzip/views/FileView.h"

#include <wx/toolbar.h>

// Judges a command by the selection alone; IsCommandEnabled adds the question of what is running.
// The history commands are settled first, then the bookmarks, and the rest need a selected item
// that is not a placeholder.
bool CArchiveDock::IsCommandAllowed(int nId) const
{
    bool bAllowed = false;
    // The return value tells whether the id was one of the navigation commands; the verdict itself
    // is in bAllowed.
    if (IsNavigationAllowed(nId, bAllowed))
        return bAllowed;
    CMainFrame* frame = GetFrame();
    CVeskZipApp* app = GetVeskZipApp();
    // The bookmarks drop-down does not depend on the selection.
    if (nId == ID_ARCHIVE_BOOKMARKS)
        return frame && frame->HasArchiveBookmarks();

    const wxTreeItemId selected = m_wndTree->GetSelection();
    if (!selected.IsOk() || m_wndTree->IsPlaceholder(selected))
        return false;
    const wxTreeItemId quick = m_wndTree->GetQuickAccessItem();
    const wxTreeItemId parent = m_wndTree->GetItemParent(selected);
    // False for a top-level item, whose parent is the tree's root item.
    const bool bHasParent = parent.IsOk() && parent != m_wndTree->GetRootItem();
    const CString path = m_wndTree->GetItemPath(selected);

    switch (nId) {
    case ID_ARCHIVE_SYNC:
        // Refused only on the Quick Access item itself while Quick Access is on; the items below
        // it can be synchronised.
        return !(app && app->m_bArchiveQuickAccess && quick.IsOk() && selected == quick);
    case ID_ARCHIVE_ADD_BOOKMARK:
        return bHasParent;
    case ID_ARCHIVE_RENAME:
    case ID_ARCHIVE_DELETE: {
        // Entries of archives whose format can edit them; never the archive itself.
        CString archive;
        // GetAbilities fills archive, so it has to run before the comparison on the right. With
        // edit support, /u/a.zip/docs passes and /u/a.zip does not.
        return (m_wndTree->GetOperations().GetAbilities(path, &archive) & ARCHIVE_CAN_EDIT) &&
               path.CompareNoCase(archive) != 0;
    }
    case ID_ARCHIVE_PROPERTIES:
        // A path that is not on disk, such as /u/a.zip/docs/b.txt, stands for an entry inside an
        // archive; real files and folders are refused.
        return bHasParent && !PathExists(path);
    case ID_ARCHIVE_EMAIL: {
        CString archive;
        // FindFormat also succeeds for entries, so the paths are compared: /u/a.zip can be mailed,
        // /u/a.zip/b.txt cannot.
        return m_wndTree->GetFormats().FindFormat(path, &archive) && archive.CompareNoCase(path) == 0;
    }
    case ID_ARCHIVE_EXTRACT: {
        // An archive and an entry inside one both qualify here; the file browser must then show a
        // real folder as the destination.
        if (!m_wndTree->GetFormats().FindFormat(path) || !frame)
            return false;
        CString folder = frame->GetFileBrowserFolder();
        return !folder.IsEmpty() && IsFolderPath(folder);
    }
    case ID_ARCHIVE_ADD_TO_QUICK_ACCESS: {
        if (!bHasParent || !frame)
            return false;
        FILESTATUS status = GetFileStatus(path);
        // Folders and files have separate options. Entries inside archives fail on bExists, since
        // a link needs a target on disk.
        return status.bExists && (status.bIsFolder ? frame->GetOptions().m_bShowFoldersInQuickAccessArchiveBrowser
                                                   : frame->GetOptions().m_bShowArchivesInQuickAccessArchiveBrowser);
    }
    case ID_ARCHIVE_REMOVE_FROM_QUICK_ACCESS:
        // A test of depth: the item must sit directly below a top-level item, so deeper items
        // cannot be removed.
        return bHasParent && m_wndTree->GetItemParent(parent) == m_wndTree->GetRootItem();
    case ID_ARCHIVE_CREATE_FOLDER:
        return m_wndTree->CanCreateFolder();
    case ID_ARCHIVE_FIND:
        return m_findRoot.bAllowed;
    default:
        return false;
    }
}

// Starts from a result that forbids Find and fills it in for three cases: a top-level item, a path
// that exists on disk, and a folder inside an archive. A file inside an archive, or an archive
// that does not open, leaves Find forbidden.
CArchiveDock::FINDROOT CArchiveDock::GetFindRoot() const
{
    FINDROOT root;
    const wxTreeItemId selected = m_wndTree->GetSelection();
    if (!selected.IsOk() || m_wndTree->IsPlaceholder(selected))
        return root;
    const wxTreeItemId parent = m_wndTree->GetItemParent(selected);
    if (!parent.IsOk() || parent == m_wndTree->GetRootItem()) {
        root.bAllowed = true;
        return root;
    }
    const CString path = m_wndTree->GetItemPath(selected);
    const FILESTATUS status = GetFileStatus(path);
    if (status.bExists) {
        root.bAllowed = true;
        root.bRootIsFile = !status.bIsFolder;
        return root;
    }
    CString archive;
    const ARCHIVEFORMAT* format = m_wndTree->GetFormats().FindFormat(path, &archive);
    // The path must go at least one character past the archive and its slash. For /u/a.zip, which
    // has 8 characters, that means 10 or more, as in /u/a.zip/d.
    if (!format || path.GetLength() <= archive.GetLength() + 1)
        return root;
    // For /u/a.zip/docs/ this takes the text from position 9, "docs/", and the trim leaves "docs",
    // the form that strArchiveFolder promises.
    CString folder = path.Mid(archive.GetLength() + 1);
    folder.Trim(L'/');
    // A probe asks nothing: a password question is answered Cancel.
    CScriptedEngineHost quiet;
    // The quiet host is a local object installed for the whole program, so every way out from here
    // on must put the previous host back first.
    IEngineHost* previous = SetEngineHost(&quiet);
    std::unique_ptr<IArchiveReader> reader = CArchiveFormats::CreateReader(format);
    if (reader && reader->Open(archive) && reader->IsFolder(folder)) {
        root.bAllowed = true;
        root.bRootIsFile = true;
        root.bInArchiveFolder = true;
        root.strArchiveFolder = folder;
    }
    // The reader goes while the quiet host is still installed, so nothing it does on closing can
    // reach the user.
    reader.reset();
    SetEngineHost(previous);
    return root;
}

void CArchiveDock::OnFind()
{
    CMainFrame* frame = GetFrame();
    if (!frame)
        return;
    // The rule runs again because files may have changed since the selection did; the cached
    // answer only decides whether the command is offered.
    m_findRoot = GetFindRoot();
    if (!m_findRoot.bAllowed)
        return;
    const wxTreeItemId selected = m_wndTree->GetSelection();
    bool bQuick = false;
    // Climbs from the selected item to the top and looks for the Quick Access label, so a folder
    // deep below a link still counts.
    for (wxTreeItemId item = selected; item.IsOk() && item != m_wndTree->GetRootItem();
         item = m_wndTree->GetItemParent(item))
        bQuick = bQuick || m_wndTree->GetItemText(item) == wxS("Quick Access");
    // The folder limit travels through the frame's find state, not as an argument, so it must be
    // set before OnFindArchives. Both fields are written every time, which clears the limit of an
    // earlier search.
    frame->m_find.m_bFindInArchiveFolder = m_findRoot.bInArchiveFolder;
    frame->m_find.m_strFindArchiveFolder = m_findRoot.strArchiveFolder;
    frame->OnFindArchives(m_wndTree->GetItemPath(selected), bQuick, m_findRoot.bRootIsFile);
}

bool CArchiveDock::IsOperationRunning() const
{
    const CMainFrame* frame = GetFrame();
    return m_wndTree->GetOperations().IsBusy() || m_wndTree->IsEditRunning() ||
           (frame && frame->IsAnyOperationRunning());
}

// Adds the running state to the rules of IsCommandAllowed. An id not listed here is disabled, so a
// new command needs a case in both methods and in RunCommand.
bool CArchiveDock::IsCommandEnabled(int nId) const
{
    switch (nId) {
    case ID_ARCHIVE_BACK:
    case ID_ARCHIVE_FORWARD:
    case ID_ARCHIVE_DRIVES:
    case ID_ARCHIVE_BOOKMARKS:
    case ID_ARCHIVE_SYNC:
        return IsCommandAllowed(nId);
    case ID_ARCHIVE_ADD_BOOKMARK:
        // Once the program has its add-bookmark dialog.
        return GetFrame() && GetFrame()->m_fnAddBookmarkDialog && IsCommandAllowed(nId);
    case ID_ARCHIVE_EXTRACT:
        // One operation at a time: the running extraction holds the reader.
        return !m_wndTree->GetOperations().IsBusy() && IsCommandAllowed(nId);
    case ID_ARCHIVE_RENAME:
    case ID_ARCHIVE_DELETE:
    case ID_ARCHIVE_CREATE_FOLDER:
    case ID_ARCHIVE_PROPERTIES:
        // Edits rewrite the archive, and Properties would take the reader
        // slot of a running extraction: none while an operation runs.
        return !IsOperationRunning() && IsCommandAllowed(nId);
    case ID_ARCHIVE_ADD_TO_QUICK_ACCESS:
    case ID_ARCHIVE_REMOVE_FROM_QUICK_ACCESS:
        return IsCommandAllowed(nId);
    case ID_ARCHIVE_FIND:
        // One search at a time: both finders share the find state.
        return !(GetFrame() && GetFrame()->IsFindRunning()) && IsCommandAllowed(nId);
    case ID_ARCHIVE_EMAIL:
        return IsCommandAllowed(nId);
    default:
        return false;
    }
}

void CArchiveDock::RunCommand(int nId)
{
    // The handlers below rely on this check. Add Bookmark, for one, uses GetFrame() without a null
    // test because IsCommandEnabled has already made it. RunHistoryCommand returns true when it
    // has dealt with the id.
    if (!IsCommandEnabled(nId) || RunHistoryCommand(nId))
        return;
    switch (nId) {
    case ID_ARCHIVE_SYNC:
        OnSyncWithFileBrowser();
        break;
    case ID_ARCHIVE_ADD_BOOKMARK:
        GetFrame()->AddArchiveBookmark(m_wndTree->GetItemPath(m_wndTree->GetSelection()),
                                       m_wndTree->GetItemImage(m_wndTree->GetSelection()));
        break;
    case ID_ARCHIVE_EXTRACT:
        OnExtract();
        break;
    case ID_ARCHIVE_RENAME:
        m_wndTree->StartRename();
        break;
    case ID_ARCHIVE_DELETE:
        m_wndTree->DeleteSelectedEntry();
        break;
    case ID_ARCHIVE_CREATE_FOLDER:
        m_wndTree->CreateFolderInArchive();
        break;
    case ID_ARCHIVE_PROPERTIES:
        m_wndTree->ShowItemProperties();
        break;
    case ID_ARCHIVE_FIND:
        OnFind();
        break;
    case ID_ARCHIVE_EMAIL: {
        // The mail program shows its own errors.
        CSendFileTo mail;
        mail.SendFilesByMail(m_wndTree->GetSafeHwnd(), m_wndTree->GetItemPath(m_wndTree->GetSelection()), CString());
        break;
    }
    case ID_ARCHIVE_ADD_TO_QUICK_ACCESS:
        m_wndTree->AddToQuickAccess(m_wndTree->GetItemPath(m_wndTree->GetSelection()));
        break;
    case ID_ARCHIVE_REMOVE_FROM_QUICK_ACCESS:
        m_wndTree->RemoveFromQuickAccess(m_wndTree->GetSelection());
        break;
    default:
        break;
    }
}

void CArchiveDock::OnSyncWithFileBrowser()
{
    CMainFrame* frame = GetFrame();
    CVeskFileTree* fileTree = frame ? frame->GetFileTree() : nullptr;
    if (!fileTree)
        return;
    CString path = m_wndTree->GetItemPath(m_wndTree->GetSelection());
    CString target;
    CString archive;
    // An archive or an entry in it leads to the folder that holds the archive: /u/a.zip/docs gives
    // /u. A real folder leads to itself, and for anything else the target stays empty.
    if (m_wndTree->GetFormats().FindFormat(path, &archive))
        target = GetParentPath(archive);
    else if (IsFolderPath(path))
        target = path;
    fileTree->SelectPath(target);
}

void CArchiveDock::OnExtract()
{
    CMainFrame* frame = GetFrame();
    CVeskFileTree* fileTree = frame ? frame->GetFileTree() : nullptr;
    if (!fileTree)
        return;
    CString path = m_wndTree->GetItemPath(m_wndTree->GetSelection());
    // The tree to report to and the item selected as the target are recorded before ExtractItem,
    // so they are in place for whatever runs during the extraction. IsCommandAllowed has already
    // made sure that the destination is a folder.
    m_wndTree->m_pReportTree = fileTree;
    fileTree->m_hTargetItem = fileTree->GetSelection();
    m_wndTree->GetOperations().ExtractItem(path, frame->GetFileBrowserFolder(), fileTree);
}
