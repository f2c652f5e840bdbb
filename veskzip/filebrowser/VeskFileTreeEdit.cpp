// The file tree's item operations on the disk: rename through the label
// edit, new folder, delete. Each runs to its end in its handler and then
// patches the tree's items, without a new listing.
#include "veskzip/filebrowser/VeskFileTree.h"

#include "platform/CTime.h"
#include "platform/EngineHost.h"
#include "platform/FileMove.h"
#include "platform/FileSystem.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/bookmarks/VeskBookmarksList.h"
#include "veskzip/browsers/ConfirmFolderDelete.h"
#include "veskzip/browsers/ItemNameRules.h"
#include "veskzip/dialogs/ConfirmDelete.h"
#include "veskzip/dialogs/ConfirmRename.h"
#include "veskzip/filebrowser/FileInfoText.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzipcore/common/EngineProtocol.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace {

void ShowError(const CString& text, const CString& caption)
{
    GetEngineHost().MessageBox(text, caption, MB_OK | MB_ICONERROR);
}

// The text, a blank line and the system's reason for errno.
CString WithReason(const wchar_t* text, int error)
{
    CString result = text;
    // An error of 0 means that no reason is known, and the text stays as it is.
    if (error)
        result += L"\n\n(" + CString::FromUtf8(std::strerror(error)) + L".)";
    return result;
}

// The path's own status, never through a link.
bool LinkStatus(const CString& path, struct stat& st)
{
    return ::fstatat(AT_FDCWD, NativePath(path).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// A link that leads nowhere counts as well, so its name is treated as taken.
bool AnythingAt(const CString& path)
{
    struct stat st {};
    return LinkStatus(path, st);
}

// Read-only: the owner has no write bit; hidden: the name begins with ".".
bool IsReadOnly(const struct stat& st)
{
    return (st.st_mode & S_IWUSR) == 0;
}

bool IsHiddenName(const CString& path)
{
    return GetFileNamePart(path).Left(1) == L".";
}

// Gives the owner the write bit back (never through a link).
void ClearReadOnly(const CString& path)
{
    struct stat st {};
    // chmod follows links and would change the target, so links are left out. The other bits stay:
    // 0444 becomes 0644.
    if (LinkStatus(path, st) && !S_ISLNK(st.st_mode) && IsReadOnly(st))
        ::chmod(NativePath(path).c_str(), (st.st_mode & 07777) | S_IWUSR);
}

// The path with its last component replaced by name.
CString SiblingPath(const CString& path, const CString& name)
{
    // "/a/b" with the name "c" gives "/a/c".
    return JoinPath(GetParentPath(path), name);
}

} // namespace

// The edit kind, 1 for a folder and 2 for a file, has to be set before the edit opens, because
// OnEndLabelEdit chooses the rename by it.
void CVeskFileTree::StartRename()
{
    const wxTreeItemId item = GetSelection();
    if (!item.IsOk() || IsPlaceholder(item))
        return;
    m_nEditKind = IsFolderPath(GetItemPath(item)) ? 1 : 2;
    EditItemLabel(item);
}

// Does the rename on disk while the label edit closes. Returning without a veto accepts the new
// label. After a failure the label is put back and the edit opens again with the typed name, so
// that it can be corrected.
void CVeskFileTree::OnEndLabelEdit(wxTreeEvent& event)
{
    if (event.IsEditCancelled())
        return;
    const wxTreeItemId item = event.GetItem();
    const CString name(event.GetLabel().ToStdWstring());
    bool bKeepClosed = false;
    bool bRenamed = false;
    if (m_nEditKind == 1)
        bRenamed = RenameFolderItem(item, name);
    else if (m_nEditKind == 2)
        bRenamed = RenameFileItem(item, name, bKeepClosed);
    if (bRenamed)
        return;
    event.Veto();
    // The user declined the confirmation, so the old name stays and the edit is not opened again.
    if (bKeepClosed)
        return;
    ReopenLabelEdit(item, name);
}

// True means that the rename can go ahead, with path and newPath filled in. False with bUnchanged
// set means there is nothing to do; false without it means that the error has already been shown.
bool CVeskFileTree::CheckNewName(const wxTreeItemId& item, const CString& newName, bool bFolder, CString& path,
                                 CString& newPath, bool& bUnchanged)
{
    const wchar_t* caption = bFolder ? L"Error Renaming Folder" : L"Error Renaming File";
    bUnchanged = false;
    const CString refusal = ItemNameRules::CheckName(newName, bFolder);
    if (!refusal.IsEmpty()) {
        ShowError(refusal, caption);
        return false;
    }
    path = GetItemPath(item);
    newPath = SiblingPath(path, newName);
    // Names on disk compare exactly: a change of case is a rename.
    if (newPath == path) {
        bUnchanged = true;
        return false;
    }
    if (AnythingAt(newPath)) {
        ShowError(bFolder ? L"A folder with this name already exists. Specify a different name."
                          : L"A file with this name already exists. Specify a different name.",
                  caption);
        return false;
    }
    return true;
}

bool CVeskFileTree::RenameFolderItem(const wxTreeItemId& item, const CString& newName)
{
    CString path, newPath;
    bool bUnchanged = false;
    // An unchanged name counts as success, so the edit simply closes.
    if (!CheckNewName(item, newName, true, path, newPath, bUnchanged))
        return bUnchanged;
    if (!MoveFileNoReplace(path, newPath)) {
        ShowError(WithReason(L"Cannot rename the folder.", errno), L"Error Renaming Folder");
        return false;
    }
    return true;
}

// Like the folder rename, but asks first for read-only and hidden files. keepClosed is set only
// when the user declines there; other failures let the caller reopen the edit.
bool CVeskFileTree::RenameFileItem(const wxTreeItemId& item, const CString& newName, bool& keepClosed)
{
    CString path, newPath;
    bool bUnchanged = false;
    if (!CheckNewName(item, newName, false, path, newPath, bUnchanged))
        return bUnchanged;
    struct stat st {};
    const bool bStat = LinkStatus(path, st);
    // A link is not treated as read-only, as its own mode bits say nothing about the target. It
    // can still count as hidden by its name.
    const bool bReadOnly = bStat && !S_ISLNK(st.st_mode) && IsReadOnly(st);
    if (bReadOnly || IsHiddenName(path)) {
        CConfirmRename confirm;
        confirm.m_strCaption = L"Confirm File Rename";
        confirm.m_strQuestion = bReadOnly ? L"Are you sure you want to rename the read-only file"
                                          : L"Are you sure you want to rename the hidden file";
        confirm.m_strOldName = L" '" + GetFileNamePart(path) + L"'";
        confirm.m_strNewName = L"to '" + newName + L"'?";
        confirm.m_strIconPath = path;
        confirm.m_nIconMode = 1;
        if (bStat) {
            confirm.m_strDetail1 = FormatSizeLine(static_cast<std::uint64_t>(st.st_size));
            confirm.m_strDetail2 = FormatTimeLine(L"modified: ", st.st_mtime);
        }
        if (confirm.DoModal() != 1) {
            keepClosed = true;
            return false;
        }
    }
    if (!MoveFileNoReplace(path, newPath)) {
        ShowError(WithReason(L"Cannot rename the file.", errno), L"Error Renaming File");
        return false;
    }
    return true;
}

// Creates the folder under a free name first and then lets the user rename it in place.
void CVeskFileTree::CreateNewFolder()
{
    const wxTreeItemId parent = GetSelection();
    if (!parent.IsOk() || IsPlaceholder(parent))
        return;
    const CString folder = GetItemPath(parent);
    CString candidate = JoinPath(folder, L"New Folder");
    // With "New Folder" and "New Folder 1" taken, the result is "New Folder 2".
    for (int n = 1; AnythingAt(candidate); ++n) {
        CString name;
        name.Format(L"New Folder %d", n);
        candidate = JoinPath(folder, name);
    }
    // The parent is listed and opened first.
    if (!IsExpanded(parent)) {
        // An item without children cannot be expanded, so it gets a placeholder first.
        if (!ItemHasChildren(parent))
            AppendPlaceholder(parent);
        Expand(parent);
    }
    // Done only after the parent is opened: a listing made later would already hold the new
    // folder, and the insert below could show it twice.
    if (!CreateDirectoryW(candidate)) {
        ShowError(WithReason(L"Cannot create the folder.", errno), L"Error Creating Folder");
        return;
    }
    const wxTreeItemId item = InsertFolderItem(parent, candidate, wxTreeItemId());
    // The name typed now goes through the ordinary folder rename. Cancelling the edit leaves the
    // folder there under the name it was created with.
    m_nEditKind = 1;
    EditItemLabel(item);
}

void CVeskFileTree::DeleteSelectedItem()
{
    const wxTreeItemId item = GetSelection();
    if (!item.IsOk() || IsPlaceholder(item))
        return;
    if (IsFolderPath(GetItemPath(item)))
        DeleteFolderItem(item);
    else
        DeleteFileItem(item);
}

// Runs the removal under a busy cursor and shows the failure, if any. The result tells the caller
// whether the tree item may go too.
bool CVeskFileTree::RunDelete(const std::function<bool()>& remove, const wchar_t* failure, const wchar_t* caption)
{
    bool bDone = false;
    int error = 0;
    {
        // The block ends before the message box, so the busy cursor is gone when the error is
        // shown.
        wxBusyCursor wait;
        SetStatusPane(L"Deleting...");
        // Cleared first, so that a 0 afterwards means the removal gave no system reason, and saved
        // before the status pane is touched, as later calls may change it.
        errno = 0;
        bDone = remove();
        error = errno;
        SetStatusPane(CString());
    }
    if (!bDone) {
        CString text = WithReason(failure, error);
        // A failure without a reason is reported as contents left behind.
        if (!error)
            text += L"\n\n(Some of its contents could not be deleted.)";
        ShowError(text, caption);
    }
    return bDone;
}

// Asks first, naming the file as read-only or hidden where that applies; read-only goes before
// hidden.
void CVeskFileTree::DeleteFileItem(const wxTreeItemId& item)
{
    const CString path = GetItemPath(item);
    struct stat st {};
    const bool bStat = LinkStatus(path, st);
    const bool bReadOnly = bStat && !S_ISLNK(st.st_mode) && IsReadOnly(st);
    CConfirmDelete confirm;
    confirm.m_strCaption = L"Confirm File Delete";
    confirm.m_strQuestion = bReadOnly            ? L"Are you sure you want to delete the read-only file"
                            : IsHiddenName(path) ? L"Are you sure you want to delete the hidden file"
                                                 : L"Are you sure you want to delete the file";
    confirm.m_strName = L" '" + GetFileNamePart(path) + L"'?";
    confirm.m_strIconPath = path;
    confirm.m_nIconMode = 1;
    if (bStat) {
        confirm.m_strDetail1 = FormatSizeLine(static_cast<std::uint64_t>(st.st_size));
        confirm.m_strDetail2 = FormatTimeLine(L"modified: ", st.st_mtime);
    }
    confirm.m_nHelpKind = 2;
    if (confirm.DoModal() != 1)
        return;
    const bool bDone = RunDelete(
        [&] {
            ClearReadOnly(path);
            // A link is removed itself, never its target.
            return DeleteFileW(path);
        },
        L"Cannot delete the file.", L"Error Deleting File");
    // The item leaves the tree only once the file is gone from the disk.
    if (bDone)
        DeleteItemAndMendParent(item);
}

void CVeskFileTree::DeleteFolderItem(const wxTreeItemId& item)
{
    const CString path = GetItemPath(item);
    if (!ConfirmFolderDelete(path, m_bShowFiles, 2))
        return;
    struct stat st {};
    // If the status cannot be read, the path is treated as an ordinary folder, not as a link.
    const bool bStat = LinkStatus(path, st);
    const bool bDone = RunDelete(
        [&] {
            // A linked folder: the link goes, the folder it names stays.
            if (bStat && S_ISLNK(st.st_mode))
                return DeleteFileW(path);
            // Entries can be removed only from a folder that is writable, so the write bit comes
            // back before the contents are deleted.
            ClearReadOnly(path);
            // The folder itself is removed only after its contents are gone; if that fails, it
            // stays in place with whatever is left.
            return CVeskBookmarksList::RemoveFolderTree(path) && RemoveDirectoryW(path);
        },
        L"Cannot delete the folder.", L"Error Deleting Folder");
    if (bDone)
        DeleteItemAndMendParent(item);
}

// ---- Quick Access --------------------------------------------------------

CVeskFileTree::QUICKACCESSLINKS CVeskFileTree::GetQuickAccessLinks() const
{
    CVeskZipApp* app = GetVeskZipApp();
    return app ? MakeQuickAccessLinks(app->m_strFileQuickAccessFolder, app->m_mapFileQuickAccess,
                           app->m_nFileQuickAccessFiles, app->m_nFileQuickAccessFolders, L"file")
               : QUICKACCESSLINKS();
}

// Adds one link below the Quick Access item. Only a folder that has something in it gets the
// placeholder, which makes it expandable.
void CVeskFileTree::AppendQuickAccessItem(const CString& target, bool bFolder)
{
    const wxTreeItemId item = InsertFolderItem(m_hQuickAccessItem, target, wxTreeItemId());
    if (!item.IsOk())
        return;
    if (bFolder && HasSubItems(target))
        AppendPlaceholder(item);
}
