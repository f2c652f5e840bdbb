// The commands of the file browser's pane and their enabling rules.
#include "veskzip/filebrowser/FileDock.h"

#include "platform/FileSystem.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/archivebrowser/ArchiveFormats.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/filebrowser/FileInfoText.h"
#include "veskzip/filebrowser/FileProperties.h"
#include "veskzip/filebrowser/FolderProperties.h"
#include "veskzip/filebrowser/VeskFileTree.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzipcore/common/EngineProtocol.h"

#include <wx/toolbar.h>

// Decides by the selection alone, with no regard to running operations; IsCommandEnabled adds
// those. The navigation commands and the bookmarks are answered first, because they must work with
// nothing selected. An id without a rule is refused.
bool CFileDock::IsCommandAllowed(int nId) const
{
    bool bAllowed = false;
    // The return value says whether the id is a navigation command; the answer itself comes back
    // in bAllowed.
    if (IsNavigationAllowed(nId, bAllowed))
        return bAllowed;
    CMainFrame* frame = GetFrame();
    CVeskZipApp* app = GetVeskZipApp();
    // The bookmarks drop-down does not depend on the selection.
    if (nId == ID_FILE_BOOKMARKS)
        return frame && frame->HasFileBookmarks();

    const wxTreeItemId selected = m_wndTree->GetSelection();
    // A placeholder stands for no real item, so nothing can be done with it.
    if (!selected.IsOk() || m_wndTree->IsPlaceholder(selected))
        return false;
    const wxTreeItemId quick = m_wndTree->GetQuickAccessItem();
    const wxTreeItemId parent = m_wndTree->GetItemParent(selected);
    // False for the top-level items, whose parent is the tree's root. This is what keeps them from
    // being renamed, deleted or packed.
    const bool bHasParent = parent.IsOk() && parent != m_wndTree->GetRootItem();
    const CString path = m_wndTree->GetItemPath(selected);
    const DWORD attributes = GetFileAttributesW(path);
    // One query answers both questions: INVALID_FILE_ATTRIBUTES has all bits set, so bFolder must
    // test bExists first or a missing path would pass as a folder.
    const bool bExists = attributes != INVALID_FILE_ATTRIBUTES;
    const bool bFolder = bExists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;

    switch (nId) {
    case ID_FILE_SYNC:
        // Everything can be synced except the Quick Access root itself while that feature is on.
        return !(app && app->m_bFileQuickAccess && quick.IsOk() && selected == quick);
    case ID_FILE_RENAME:
    case ID_FILE_DELETE:
        // The links right below the Quick Access root are removed, not renamed or deleted.
        return bHasParent && bExists && !(quick.IsOk() && parent == quick);
    case ID_FILE_CREATE_FOLDER:
        // The path must be an existing folder, but neither the link folder known to the frame nor
        // the Quick Access root takes new folders.
        return bFolder && !(frame && path == frame->GetSugarSyncLinkFolder()) && selected != quick;
    case ID_FILE_PROPERTIES:
    case ID_FILE_ADD_BOOKMARK:
        return bHasParent && bExists;
    case ID_FILE_FIND:
        return bFolder;
    case ID_FILE_ADD_TO_QUICK_ACCESS:
        // Folders and files have separate options; the kind of the selected item picks the one
        // that counts.
        return bHasParent && bExists && frame &&
               (bFolder ? frame->GetOptions().m_bShowFoldersInQuickAccessFileBrowser
                        : frame->GetOptions().m_bShowFilesInQuickAccessFileBrowser);
    case ID_FILE_REMOVE_FROM_QUICK_ACCESS:
        // bHasParent comes first, so that GetItemParent is not asked about an invalid item.
        return bHasParent && m_wndTree->GetItemParent(parent) == m_wndTree->GetRootItem();
    case ID_FILE_CREATE_OR_ADD: {
        // This command needs two selections: the source in this tree and the target in the archive
        // tree. Both are checked, the source first.
        CVeskArchiveTree* archiveTree = frame ? frame->GetArchiveTree() : nullptr;
        if (!bHasParent || !bExists || !archiveTree)
            return false;
        const wxTreeItemId target = archiveTree->GetSelection();
        if (!target.IsOk() || archiveTree->IsPlaceholder(target))
            return false;
        // A target without a known archive format must be a folder, so an ordinary text file is
        // refused. With a known format, CanCreateFolder of the archive tree decides.
        const CString targetPath = archiveTree->GetItemPath(target);
        // A plain folder, or an archive that can take files or a folder in it.
        if (!archiveTree->GetFormats().FindFormat(targetPath))
            return IsFolderPath(targetPath);
        return archiveTree->CanCreateFolder();
    }
    default:
        return false;
    }
}

// Adds to IsCommandAllowed what depends on the moment: hooks that may not be set, running
// operations and a running search. The cheap state tests stand before the rule, which queries the
// disk. A new command needs a case here as well as in IsCommandAllowed, or it stays disabled.
bool CFileDock::IsCommandEnabled(int nId) const
{
    switch (nId) {
    case ID_FILE_BACK:
    case ID_FILE_FORWARD:
    case ID_FILE_DRIVES:
    case ID_FILE_BOOKMARKS:
    case ID_FILE_PROPERTIES:
        return IsCommandAllowed(nId);
    case ID_FILE_SYNC:
        // The hook is empty until the archive browser sets it.
        return m_fnArchiveSelectPath && IsCommandAllowed(nId);
    case ID_FILE_ADD_BOOKMARK:
        // Once the program has its add-bookmark dialog.
        return GetFrame() && GetFrame()->m_fnAddBookmarkDialog && IsCommandAllowed(nId);
    case ID_FILE_RENAME:
    case ID_FILE_DELETE:
    case ID_FILE_CREATE_FOLDER:
        // No change of the disk under a running operation.
        return !(GetFrame() && GetFrame()->IsAnyOperationRunning()) && IsCommandAllowed(nId);
    case ID_FILE_ADD_TO_QUICK_ACCESS:
    case ID_FILE_REMOVE_FROM_QUICK_ACCESS:
        return IsCommandAllowed(nId);
    case ID_FILE_FIND:
        // One search at a time: both finders share the find state.
        return !(GetFrame() && GetFrame()->IsFindRunning()) && IsCommandAllowed(nId);
    case ID_FILE_CREATE_OR_ADD: {
        // No pack while another operation runs.
        const CMainFrame* frame = GetFrame();
        const CVeskArchiveTree* archiveTree = frame ? frame->GetArchiveTree() : nullptr;
        // The archive tree is asked separately for its own operation; either one running blocks
        // the pack.
        return frame && !frame->IsAnyOperationRunning() && !(archiveTree && archiveTree->IsOperationRunning()) &&
               IsCommandAllowed(nId);
    }
    default:
        return false;
    }
}

void CFileDock::RunCommand(int nId)
{
    // Checked again here, so a call that does not come from an enabled button or menu item does
    // nothing. RunHistoryCommand returns true when it has dealt with the id.
    if (!IsCommandEnabled(nId) || RunHistoryCommand(nId))
        return;
    switch (nId) {
    case ID_FILE_SYNC:
        OnSyncWithArchiveBrowser();
        break;
    case ID_FILE_PROPERTIES:
        OnProperties();
        break;
    case ID_FILE_ADD_BOOKMARK:
        // The frame needs no null test: IsCommandEnabled refuses this command without one.
        GetFrame()->AddFileBookmark(m_wndTree->GetItemPath(m_wndTree->GetSelection()));
        break;
    case ID_FILE_RENAME:
        m_wndTree->StartRename();
        break;
    case ID_FILE_DELETE:
        m_wndTree->DeleteSelectedItem();
        break;
    case ID_FILE_CREATE_FOLDER:
        m_wndTree->CreateNewFolder();
        break;
    case ID_FILE_FIND: {
        const wxTreeItemId selected = m_wndTree->GetSelection();
        bool bQuick = false;
        // Climbs from the selection, itself included, towards the root. For a folder "Docs" below
        // "Quick Access" the second step sets bQuick, and it stays set.
        for (wxTreeItemId item = selected; item.IsOk() && item != m_wndTree->GetRootItem();
             item = m_wndTree->GetItemParent(item))
            bQuick = bQuick || m_wndTree->GetItemText(item) == wxS("Quick Access");
        GetFrame()->OnFindFiles(m_wndTree->GetItemPath(selected), bQuick);
        break;
    }
    case ID_FILE_ADD_TO_QUICK_ACCESS:
        m_wndTree->AddToQuickAccess(m_wndTree->GetItemPath(m_wndTree->GetSelection()));
        break;
    case ID_FILE_REMOVE_FROM_QUICK_ACCESS:
        m_wndTree->RemoveFromQuickAccess(m_wndTree->GetSelection());
        break;
    case ID_FILE_CREATE_OR_ADD: {
        // Frame and archive tree are both present here, since IsCommandAllowed refuses the command
        // without them.
        CVeskArchiveTree* archiveTree = GetFrame()->GetArchiveTree();
        m_wndTree->m_pReportTree = archiveTree;
        // The target item is stored before the pack starts, and its path is read from the stored
        // item, so the two agree.
        archiveTree->m_hTargetItem = archiveTree->GetSelection();
        m_wndTree->PackIntoZipArchive(m_wndTree->GetItemPath(m_wndTree->GetSelection()),
                                      archiveTree->GetItemPath(archiveTree->m_hTargetItem));
        break;
    }
    default:
        break;
    }
}

void CFileDock::OnSyncWithArchiveBrowser()
{
    CString path = m_wndTree->GetItemPath(m_wndTree->GetSelection());
    CString target = path;
    // For a file, the folder that holds it is selected instead: "/home/a/x.zip" has its last slash
    // at 7 and gives "/home/a", while "/x.zip" has it at 0 and gives "/". A path without a slash
    // is passed on unchanged.
    if (!IsFolderPath(path)) {
        int slash = path.ReverseFind(L'/');
        if (slash > 0)
            target = path.Left(slash);
        else if (slash == 0)
            target = L"/";
    }
    if (m_fnArchiveSelectPath)
        m_fnArchiveSelectPath(target);
}

namespace {

// Name after the last "/" and location before it (both empty without one).
void SplitNameAndLocation(const CString& path, CString& name, CString& location)
{
    int slash = path.ReverseFind(L'/');
    if (slash < 0)
        return;
    // "/home/a/x.zip" gives the name "x.zip" and the location "/home/a". For "/" alone the name is
    // empty and the location is "/".
    name = path.Mid(slash + 1);
    location = slash == 0 ? CString(L"/") : path.Left(slash);
}

} // namespace

void CFileDock::FillFileProperties(const CString& path, CFileProperties& dialog)
{
    // Path, name and location come from the text alone and are filled in even when the file is
    // gone; the other fields then keep the dialog's initial values.
    dialog.m_strPath = path;
    SplitNameAndLocation(path, dialog.m_strName, dialog.m_strLocation);
    FILESTATUS status = GetFileStatus(path);
    FILETIMES times;
    if (!status.bExists || !GetFileTimes(path, times))
        return;
    dialog.m_strSize = FormatOfNumber64(status.qwSize) + L" bytes";
    // A creation time of 0 means that none is known, and the field stays as it was.
    if (times.created)
        dialog.m_strCreated = FormatFileTime(times.created);
    dialog.m_strModified = FormatFileTime(times.modified);
    dialog.m_strAccessed = FormatFileTime(times.accessed);
    // Reduced to 1 or 0, since the masked value would be the bit itself, for example 2 for the
    // hidden attribute.
    dialog.m_bReadOnly = (status.dwAttributes & FILE_ATTRIBUTE_READONLY) ? 1 : 0;
    dialog.m_bHidden = (status.dwAttributes & FILE_ATTRIBUTE_HIDDEN) ? 1 : 0;
    dialog.m_bSystem = (status.dwAttributes & FILE_ATTRIBUTE_SYSTEM) ? 1 : 0;
}

void CFileDock::FillFolderProperties(const CString& path, CFolderProperties& dialog)
{
    dialog.m_strPath = path;
    SplitNameAndLocation(path, dialog.m_strName, dialog.m_strLocation);
    // Start at 0, so the sum is defined even if nothing is counted.
    std::uint64_t folders = 0, files = 0;
    CountFolderEntries(path, folders, files);
    // One folder and three files give "4 (Files - 3, Folders - 1)". The temporary strings behind
    // GetString live until the end of this statement, long enough for Format.
    dialog.m_strObjects.Format(L"%s (Files - %s, Folders - %s)", FormatOfNumber64(folders + files).GetString(),
                               FormatOfNumber64(files).GetString(), FormatOfNumber64(folders).GetString());
    FILESTATUS status = GetFileStatus(path);
    FILETIMES times;
    if (!status.bExists || !GetFileTimes(path, times))
        return;
    if (times.created)
        dialog.m_strCreated = FormatFileTime(times.created);
    dialog.m_bReadOnly = (status.dwAttributes & FILE_ATTRIBUTE_READONLY) ? 1 : 0;
    dialog.m_bHidden = (status.dwAttributes & FILE_ATTRIBUTE_HIDDEN) ? 1 : 0;
    dialog.m_bSystem = (status.dwAttributes & FILE_ATTRIBUTE_SYSTEM) ? 1 : 0;
}

void CFileDock::OnProperties()
{
    CString path = m_wndTree->GetItemPath(m_wndTree->GetSelection());
    // The kind is looked up on disk at the time of the call and picks the dialog. Each is filled
    // before ShowModal, so that its values are there when it opens.
    if (IsFolderPath(path)) {
        CFolderProperties dialog(this);
        FillFolderProperties(path, dialog);
        dialog.ShowModal();
    } else {
        CFileProperties dialog(this);
        FillFileProperties(path, dialog);
        dialog.ShowModal();
    }
}
