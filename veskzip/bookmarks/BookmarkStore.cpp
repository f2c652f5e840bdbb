/*
 * Reads bookmark files and folders from disk into CBookmarkItem records, and renames, deletes,
 * creates and moves them there. The operations follow one pattern: check the name or the target,
 * ask the user where something would be lost, clear errno, make the file system call, and show a
 * failure with its reason. Status checks go through LinkStatus, so a link is judged as itself and
 * not by its target. CBookmarkMover adds the yes-to-all answers, which it keeps between calls, and
 * merges folders by walking them recursively down to MoveBookmarkFile.
 */
#include "veskzip/bookmarks/BookmarkStore.h"

#include "platform/CTime.h"
#include "platform/EngineHost.h"
#include "platform/FileMove.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "veskzip/bookmarks/VeskBookmarksList.h"
#include "veskzip/browsers/ConfirmFolderDelete.h"
#include "veskzip/browsers/ItemNameRules.h"
#include "veskzip/dialogs/ConfirmDelete.h"
#include "veskzip/dialogs/ConfirmRename.h"
#include "veskzip/dialogs/ConfirmReplace.h"
#include "veskzip/filebrowser/FileInfoText.h"
#include "veskzipcore/common/EngineProtocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>

namespace bookmarks {

bool IsBookmarkName(const CString& name)
{
    return name.GetLength() >= 4 && name.Right(4).CompareNoCase(L".vkb") == 0;
}

CBookmarkItem ReadBookmark(const CString& file, int nKind)
{
    CBookmarkItem item;
    item.m_strFile = file;
    const CString name = GetFileNamePart(file);
    // Cuts the last four characters unchecked, so the file must already have passed
    // IsBookmarkName: "Photos.vkb" becomes "Photos".
    item.m_strTitle = name.Left(name.GetLength() - 4);
    item.m_bBookmark = true;
    CIniFile ini(file);
    ini.Load();
    const wchar_t* section = nKind == kArchiveStore ? L"ArchiveBookmark" : L"FileBookmark";
    // A file without a Path entry still gives a record, with the literal text "Empty" as its
    // target.
    item.m_strPath = ini.GetString(section, L"Path", L"Empty");
    if (nKind == kArchiveStore) {
        const int icon = ini.GetInt(section, L"Icon", -1);
        // A stored 2 becomes kind 1 and 3 or more becomes kind 2; anything else, also the -1 of a
        // missing entry, becomes 0.
        item.m_nIconKind = icon == 2 ? 1 : icon >= 3 ? 2 : 0;
    }
    return item;
}

namespace {

void SortByTitle(std::vector<std::unique_ptr<CBookmarkItem>>& items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a->m_strTitle.CompareNoCase(b->m_strTitle) < 0; });
}

} // namespace

bool ListStoreFolder(const CString& folder, int nKind, bool bFolders, bool bBookmarks,
                     std::vector<std::unique_ptr<CBookmarkItem>>& folders,
                     std::vector<std::unique_ptr<CBookmarkItem>>& bookmarks)
{
    std::vector<FOLDERITEM> entries;
    // The vectors are appended to, not cleared, and an unreadable folder leaves them as they were.
    // Items the caller left in them are sorted together with the new ones.
    if (!ListFolder(folder, entries))
        return false;
    for (const FOLDERITEM& entry : entries) {
        const CString path = JoinPath(folder, entry.strName);
        if (entry.bIsFolder) {
            if (!bFolders)
                continue;
            auto item = std::make_unique<CBookmarkItem>();
            item->m_strPath = item->m_strFile = path;
            item->m_strTitle = entry.strName;
            folders.push_back(std::move(item));
        } else if (bBookmarks && entry.bIsRegular && IsBookmarkName(entry.strName)) {
            bookmarks.push_back(std::make_unique<CBookmarkItem>(ReadBookmark(path, nKind)));
        }
    }
    SortByTitle(folders);
    SortByTitle(bookmarks);
    return true;
}

bool FolderHasChildren(const CString& folder, bool bAnyFile)
{
    // Stops at the first match instead of listing the folder. A folder that cannot be opened
    // counts as having no children.
    DIR* dir = ::opendir(NativePath(folder).c_str());
    if (!dir)
        return false;
    bool bFound = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, ".."))
            continue;
        if (bAnyFile) {
            bFound = true;
            break;
        }
        struct stat st {};
        // Links are not followed here, so a link to a folder does not count as a sub-folder.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            bFound = true;
            break;
        }
    }
    ::closedir(dir);
    return bFound;
}

bool LinkStatus(const CString& path, struct stat& st)
{
    return ::fstatat(AT_FDCWD, NativePath(path).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool AnythingAt(const CString& path)
{
    struct stat st {};
    // A link whose target is gone still counts as something, because its name is taken. A path
    // whose status cannot be read counts as nothing.
    return LinkStatus(path, st);
}

void ClearReadOnly(const CString& path)
{
    struct stat st {};
    // chmod follows links, so without the link test the target's mode would change. Otherwise only
    // the owner's write bit is added: 0444 becomes 0644.
    if (LinkStatus(path, st) && !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0)
        ::chmod(NativePath(path).c_str(), (st.st_mode & 07777) | S_IWUSR);
}

CString SizeLine(std::uint64_t size)
{
    return FormatSizeLine(size);
}

CString TimeLine(const wchar_t* label, std::int64_t seconds)
{
    return FormatTimeLine(label, seconds);
}

CString WithReason(const wchar_t* text, int error)
{
    CString result = text;
    // With error 0 the text stays alone, which is why callers clear errno before the call they
    // report on.
    if (error)
        result += L"\n\n(" + CString::FromUtf8(std::strerror(error)) + L".)";
    return result;
}

void ShowError(const CString& text, const CString& caption)
{
    GetEngineHost().MessageBox(text, caption, MB_OK | MB_ICONERROR);
}

bool IsSameOrInside(const CString& path, const CString& folder)
{
    // The character after the folder's length must be a slash: "/a/b/c" is inside "/a/b", but
    // "/a/bc" is not, though it starts with the same text.
    return path == folder || (path.GetLength() > folder.GetLength() && path.Left(folder.GetLength()) == folder &&
                              path[folder.GetLength()] == L'/');
}

bool RenameStoreFolder(const CString& folder, const CString& name, CString& newPath)
{
    const CString caption = L"Error Renaming Folder";
    if (const CString refusal = ItemNameRules::CheckName(name, true); !refusal.IsEmpty()) {
        ShowError(refusal, caption);
        return false;
    }
    newPath = JoinPath(GetParentPath(folder), name);
    // Must come before the check for an existing item, which would otherwise find the folder
    // itself and refuse an unchanged name.
    if (newPath == folder)
        return true;
    if (AnythingAt(newPath)) {
        ShowError(L"A folder with this name already exists. Specify a different name.", caption);
        return false;
    }
    errno = 0;
    // The name was free a moment ago but may be taken by now, so the move itself must also refuse
    // to replace.
    if (!MoveFileNoReplace(folder, newPath)) {
        ShowError(WithReason(L"Cannot rename the folder.", errno), caption);
        return false;
    }
    return true;
}

bool RenameBookmarkFile(const CString& file, const CString& name, bool& bDeclined, CString& newPath)
{
    const CString caption = L"Error Renaming File";
    if (const CString refusal = ItemNameRules::CheckName(name, false); !refusal.IsEmpty()) {
        ShowError(refusal, caption);
        return false;
    }
    newPath = JoinPath(GetParentPath(file), name + L".vkb");
    if (newPath == file)
        return true;
    if (AnythingAt(newPath)) {
        ShowError(L"A file with this name already exists. Specify a different name.", caption);
        return false;
    }
    struct stat st {};
    const bool bStat = LinkStatus(file, st);
    const bool bReadOnly = bStat && !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
    // A file that is both read-only and hidden gets the read-only question; an ordinary file is
    // renamed without asking.
    if (bReadOnly || GetFileNamePart(file).Left(1) == L".") {
        CConfirmRename confirm;
        confirm.m_strCaption = L"Confirm File Rename";
        confirm.m_strQuestion = bReadOnly ? L"Are you sure you want to rename the read-only file"
                                          : L"Are you sure you want to rename the hidden file";
        confirm.m_strOldName = L" '" + GetFileNamePart(file) + L"'";
        confirm.m_strNewName = L"to '" + name + L"'?";
        confirm.m_strDetail1 = SizeLine(static_cast<std::uint64_t>(st.st_size));
        confirm.m_strDetail2 = TimeLine(L"modified: ", st.st_mtime);
        confirm.m_strIconPath = file;
        confirm.m_nIconMode = 0;
        if (confirm.DoModal() != 1) {
            // Tells the caller that the user said no, as opposed to a refusal already shown. It is
            // only ever set to true here, so the caller must clear it beforehand.
            bDeclined = true;
            return false;
        }
    }
    errno = 0;
    if (!MoveFileNoReplace(file, newPath)) {
        ShowError(WithReason(L"Cannot rename the file.", errno), caption);
        return false;
    }
    return true;
}

bool DeleteBookmarkFile(const CBookmarkItem& record, int nKind)
{
    const CString file = record.m_strFile;
    struct stat st {};
    const bool bStat = LinkStatus(file, st);
    const bool bReadOnly = bStat && !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
    CConfirmDelete confirm;
    confirm.m_strCaption = L"Confirm File Delete";
    confirm.m_strQuestion = bReadOnly ? L"Are you sure you want to delete the read-only file"
                            : GetFileNamePart(file).Left(1) == L"." ? L"Are you sure you want to delete the hidden file"
                                                                    : L"Are you sure you want to delete the file";
    confirm.m_strName = L" '" + GetFileNamePart(file) + L"'?";
    if (bStat) {
        confirm.m_strDetail1 = SizeLine(static_cast<std::uint64_t>(st.st_size));
        confirm.m_strDetail2 = TimeLine(L"modified: ", st.st_mtime);
    }
    confirm.m_strIconPath = record.m_strPath;
    // The record's icon kind is turned into the dialog's mode: kind 1 gives -1, kind 2 gives 0,
    // kind 0 gives 1. The file store uses 1 throughout. ReplaceIconMode keeps the same mapping, so
    // change both together.
    confirm.m_nIconMode = nKind == kArchiveStore ? (record.m_nIconKind == 1 ? -1 : record.m_nIconKind == 2 ? 0 : 1) : 1;
    confirm.m_nHelpKind = nKind == kArchiveStore ? 3 : 4;
    if (confirm.DoModal() != 1)
        return false;
    // Done only after the user agreed. If the delete then fails, the file keeps the write bit it
    // was given.
    ClearReadOnly(file);
    errno = 0;
    if (!DeleteFileW(file)) {
        ShowError(WithReason(L"Cannot delete the file.", errno), L"Error Deleting File");
        return false;
    }
    return true;
}

bool DeleteStoreFolder(const CString& folder, int nKind, bool bCountFiles)
{
    if (!ConfirmFolderDelete(folder, bCountFiles, nKind == kArchiveStore ? 3 : 4))
        return false;
    // Entries cannot be removed from a folder that its owner may not write to, so the bit must be
    // back before the contents go.
    ClearReadOnly(folder);
    errno = 0;
    // A link inside goes itself; what it names stays.
    if (!CVeskBookmarksList::RemoveFolderTree(folder) || !RemoveDirectoryW(folder)) {
        ShowError(WithReason(L"Cannot delete the folder.", errno), L"Error Deleting Folder");
        return false;
    }
    return true;
}

bool MakeNewFolder(const CString& parent, CString& made)
{
    made = JoinPath(parent, L"New Folder");
    // Counts on while a real folder has the name: with "New Folder" and "New Folder 1" present,
    // the result is "New Folder 2". A file or a link ends the loop with its name still in made.
    for (int n = 1; IsFolderPath(made) && !GetFileStatus(made).bIsLink; ++n) {
        CString name;
        name.Format(L"New Folder %d", n);
        made = JoinPath(parent, name);
    }
    // Something else of that name stops the numbering: nothing is made.
    errno = 0;
    // Setting EEXIST by hand skips CreateDirectoryW below and gives the message its reason. On
    // failure made still holds the path that was tried.
    if (AnythingAt(made))
        errno = EEXIST;
    if (errno == EEXIST || !CreateDirectoryW(made)) {
        ShowError(WithReason(L"Cannot create the folder.", errno), L"Error Creating Folder");
        return false;
    }
    return true;
}

namespace {

// The icon mode of a bookmark file's target for the replace question.
int ReplaceIconMode(const CString& file, int nKind)
{
    if (nKind != kArchiveStore)
        return 1;
    // Reads the bookmark file again for its icon kind, which the file store does not have.
    const int kind = ReadBookmark(file, nKind).m_nIconKind;
    return kind == 1 ? -1 : kind == 2 ? 0 : 1;
}

void FillFileLines(const CString& file, CString& size, CString& modified)
{
    struct stat st {};
    // Both texts stay untouched when the status cannot be read, so the question appears without
    // these details.
    if (!LinkStatus(file, st))
        return;
    size = SizeLine(static_cast<std::uint64_t>(st.st_size));
    modified = TimeLine(L"modified: ", st.st_mtime);
}

} // namespace

CBookmarkMover::RESULT CBookmarkMover::MoveBookmarkFile(const CString& source, const CString& targetFolder)
{
    const CString name = GetFileNamePart(source);
    const CString destination = JoinPath(targetFolder, name);
    // Dropping a file on its own folder is a success with nothing to do; going on would ask
    // whether to replace the file with itself.
    if (destination == source)
        return Moved;
    struct stat st {};
    bool bReplace = false;
    if (LinkStatus(destination, st)) {
        // System files do not exist here; read-only = no owner write bit.
        int kind = 0;
        const wchar_t* question = L"This folder already contains a file named";
        // Picks the question and the slot of m_bYesToAll. Slots are separate: a yes to all for
        // ordinary files (0) still asks about read-only (2) and hidden (3) ones. Read-only is
        // tested first and wins when both apply.
        if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
            kind = 2;
            question = L"This folder already contains a read-only file named";
        } else if (name.Left(1) == L".") {
            kind = 3;
            question = L"This folder already contains a hidden file named";
        }
        if (!m_bYesToAll[kind]) {
            browsers::CConfirmReplace confirm;
            confirm.m_strQuestion = question;
            confirm.m_strName = L"'" + name + L"'.";
            confirm.m_strExistingPath = ReadBookmark(destination, m_nKind).m_strPath;
            confirm.m_nExistingIconMode = ReplaceIconMode(destination, m_nKind);
            confirm.m_strNewPath = ReadBookmark(source, m_nKind).m_strPath;
            confirm.m_nNewIconMode = ReplaceIconMode(source, m_nKind);
            FillFileLines(destination, confirm.m_strExistingDetail1, confirm.m_strExistingDetail2);
            FillFileLines(source, confirm.m_strNewDetail1, confirm.m_strNewDetail2);
            switch (confirm.DoModal()) {
            case 1:
                break;
            case 2:
                m_bYesToAll[kind] = true;
                break;
            case 3:
                return Declined;
            // Any other answer ends the whole move, while 3 skips just this file.
            default:
                return Cancelled;
            }
        }
        bReplace = true;
    }
    // A replacement is one rename over the old file; anything else never
    // replaces, so a file that appeared meanwhile is kept.
    errno = 0;
    const bool bMoved = bReplace ? MoveFileW(source, destination) : MoveFileNoReplace(source, destination);
    if (!bMoved) {
        ShowError(WithReason(L"Cannot move the file.", errno), L"Error Moving File");
        return Failed;
    }
    return Moved;
}

bool CBookmarkMover::MoveFolderContents(const CString& source, const CString& destination)
{
    // Checked at each level. Moving "/b/A" into "/b/A/C" would create "/b/A/C/C", then find
    // another C to descend into, and never end.
    if (IsSameOrInside(destination, source))
        return ShowMoveFailure(destination, EINVAL);
    std::vector<FOLDERITEM> entries;
    errno = 0;
    if (!ListFolder(source, entries))
        return ShowMoveFailure(source, errno);
    for (const FOLDERITEM& entry : entries) {
        const CString from = JoinPath(source, entry.strName);
        if (entry.bIsFolder) {
            const CString to = JoinPath(destination, entry.strName);
            struct stat st {};
            errno = 0;
            // A missing sub-folder is created and an existing one is merged into. A file or link
            // of that name stops the walk, so nothing is moved through a link.
            if (!LinkStatus(to, st)) {
                if (!CreateDirectoryW(to))
                    return ShowMoveFailure(to, errno);
            } else if (!S_ISDIR(st.st_mode)) {
                return ShowMoveFailure(to, ENOTDIR);
            }
            // The failure was already shown further down, or the user cancelled, so false is
            // passed up without another message.
            if (!MoveFolderContents(from, to))
                return false;
            continue;
        }
        const RESULT result = MoveBookmarkFile(from, destination);
        // A declined file stays in the source and the walk goes on. Files moved before a stop are
        // not moved back.
        if (result == Cancelled || result == Failed)
            return false;
    }
    return true;
}

bool CBookmarkMover::MoveFolder(const CString& source, const CString& targetFolder)
{
    const CString destination = JoinPath(targetFolder, GetFileNamePart(source));
    // Unlike a single file, a folder dropped on its own parent is refused with a message.
    if (IsSameOrInside(targetFolder, source) || destination == source)
        return ShowMoveFailure(destination, EINVAL);
    if (!AnythingAt(destination)) {
        errno = 0;
        // Moves the whole tree at once, so no question is asked about the files inside.
        return MoveFileNoReplace(source, destination) || ShowMoveFailure(destination, errno);
    }
    if (!IsFolderPath(destination) || GetFileStatus(destination).bIsLink)
        return ShowMoveFailure(destination, ENOTDIR);
    if (!MoveFolderContents(source, destination))
        return false;
    // Files the user declined are still in the source. RemoveDirectoryW takes only empty folders,
    // so folders holding such files remain, and the move still counts as done.
    if (RemoveEmptyFolders(source, false))
        RemoveDirectoryW(source);
    return true;
}

bool CBookmarkMover::ShowMoveFailure(const CString& path, int error)
{
    const CString text = L"Cannot move the file.\n\n" + path;
    ShowError(WithReason(text.GetString(), error), L"Error Moving File");
    return false;
}

bool CBookmarkMover::RemoveEmptyFolders(const CString& folder, bool bDeleteFiles)
{
    std::vector<FOLDERITEM> entries;
    // An unreadable folder reports success here; the caller's attempt to remove it then decides.
    if (!ListFolder(folder, entries))
        return true;
    bool bAll = true;
    for (const FOLDERITEM& entry : entries) {
        const CString path = JoinPath(folder, entry.strName);
        if (entry.bIsFolder) {
            ClearReadOnly(path);
            // The call stands left of && so that it runs even after an earlier failure. With bAll
            // first, one folder that cannot go would keep the rest from being tried.
            bAll = RemoveEmptyFolders(path, bDeleteFiles) && bAll;
            bAll = RemoveDirectoryW(path) && bAll;
        } else if (bDeleteFiles) {
            // A link goes itself, never its target.
            ClearReadOnly(path);
            bAll = DeleteFileW(path) && bAll;
        }
    }
    return bAll;
}

} // namespace bookmarks
