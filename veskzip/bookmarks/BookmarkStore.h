#pragma once

#include "veskzip/bookmarks/BookmarkItem.h"

#include <cstdint>
#include <memory>
#include <sys/stat.h>
#include <vector>

// The bookmark store on disk as the manager's tree and list see it: one
// folder at a time, and the moves between its folders. No wx here but the
// replace question, which the caller answers.
namespace bookmarks {

inline constexpr int kArchiveStore = 0;
inline constexpr int kFileStore = 1;

// The name ends in ".vkb", case ignored.
bool IsBookmarkName(const CString& name);
// The record of one ".vkb" file of the store of that kind.
CBookmarkItem ReadBookmark(const CString& file, int nKind);
// The contents of one folder: sub-folders (real ones; a link is never
// entered) and bookmark files, each group sorted by title without case, equal
// titles in listing order. False when the folder cannot be read.
bool ListStoreFolder(const CString& folder, int nKind, bool bFolders, bool bBookmarks,
                     std::vector<std::unique_ptr<CBookmarkItem>>& folders,
                     std::vector<std::unique_ptr<CBookmarkItem>>& bookmarks);
// The folder holds a sub-folder, or (bAnyFile) any file at all.
bool FolderHasChildren(const CString& folder, bool bAnyFile);

// The path's own status, never through a link.
bool LinkStatus(const CString& path, struct stat& st);
bool AnythingAt(const CString& path);
// Gives the owner the write bit back (never through a link).
void ClearReadOnly(const CString& path);
// "size: 1 234 567 bytes", "modified: <local %x, %X>".
CString SizeLine(std::uint64_t size);
CString TimeLine(const wchar_t* label, std::int64_t seconds);
// The text and the system's reason for errno, when there is one.
CString WithReason(const wchar_t* text, int error);
// A message box with the error icon, through the engine host.
void ShowError(const CString& text, const CString& caption);
// path equals folder or lies below it (exact characters).
bool IsSameOrInside(const CString& path, const CString& folder);

// The renames, deletes and new folders that the manager's tree and list
// share. Each asks its own confirmation and shows its own refusal.
// A folder or bookmark file (name without ".vkb") under a new name; true
// also when the name is unchanged. newPath is the path afterwards.
bool RenameStoreFolder(const CString& folder, const CString& name, CString& newPath);
bool RenameBookmarkFile(const CString& file, const CString& name, bool& bDeclined, CString& newPath);
// Confirmed deletes; true when it went. bCountFiles: the folder's files
// count among its objects.
bool DeleteBookmarkFile(const CBookmarkItem& record, int nKind);
bool DeleteStoreFolder(const CString& folder, int nKind, bool bCountFiles);
// "New Folder" ("New Folder 1", ...) in parent; false (shown) when none can be made.
bool MakeNewFolder(const CString& parent, CString& made);

// The moves of bookmark files and folders inside a store. The yes-to-all
// answers (ordinary, system, read-only, hidden) hold until Reset.
class CBookmarkMover
{
public:
    explicit CBookmarkMover(int nKind) : m_nKind(nKind) {}
    void Reset() { m_bYesToAll[0] = m_bYesToAll[1] = m_bYesToAll[2] = m_bYesToAll[3] = false; }

    enum RESULT { Moved, Declined, Cancelled, Failed };
    // Moves the file (or link) into the folder. An existing file there is
    // replaced only when the user agrees, by one rename over it, so a failed
    // move loses neither; "Cannot move the file." on failure.
    RESULT MoveBookmarkFile(const CString& source, const CString& targetFolder);
    // Moves the contents of source into destination, merging folders;
    // false when the walk ended early (Cancel, a failure, a file where a
    // folder goes). Every failure but Cancel is shown with its path and reason.
    bool MoveFolderContents(const CString& source, const CString& destination);
    // Moves the folder into targetFolder: one rename when nothing of its name
    // is there, else a merge whose emptied source folders are removed. False
    // when the target lies inside the source or nothing could be moved.
    bool MoveFolder(const CString& source, const CString& targetFolder);
    // Removes the sub-folders below folder after their contents, and the
    // files (bDeleteFiles) too; never through a link. The folder stays.
    static bool RemoveEmptyFolders(const CString& folder, bool bDeleteFiles);

    bool m_bYesToAll[4] = {false, false, false, false};

private:
    // "Cannot move the file." with the path and the reason; always false.
    static bool ShowMoveFailure(const CString& path, int error);

    int m_nKind;
};

} // namespace bookmarks
