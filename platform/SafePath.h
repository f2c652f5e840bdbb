#pragma once

#include "platform/CString.h"
#include "platform/FileSystem.h"
#include "platform/PlatformExport.h"

#include <functional>

// Every extraction in the system goes through these: an entry path from an
// archive never reaches outside the target folder, neither by its text
// ("..", absolute paths, drive prefixes) nor through a symbolic link that
// lies in the target tree.

// Splits on "/" and "\", drops empty and "." components, leading separators
// and a drive prefix ("C:"), and joins the rest with "/". False for a ".."
// component, a NUL or another control character, or nothing left.
VESK_PLATFORM_API bool CleanEntryPath(const CString& entry, CString& clean);

// target + "/" + the cleaned entry path; false when CleanEntryPath refuses.
VESK_PLATFORM_API bool SafeJoinPath(const CString& target, const CString& entry, CString& full);

// Creates the folders of a cleaned relative path below target, outermost
// first, never through a symbolic link: every component must be, or become,
// a real folder. onCreated receives the full path of each folder made.
VESK_PLATFORM_API bool SafeCreateFolders(const CString& target, const CString& relative,
                                         const std::function<void(const CString&)>& onCreated = {});

// Opens a cleaned relative path below target for writing (O_NOFOLLOW through
// every component); its folders must exist. mode is CFileHandle's
// modeTruncate or modeExclusive (with modeCreate implied).
VESK_PLATFORM_API bool SafeOpenForWrite(const CString& target, const CString& relative, unsigned mode,
                                        CFileHandle& file, mode_t permissions = 0666);

// Renames fromRelative to toRelative (cleaned relative paths in one folder
// below target), replacing a file at toRelative, through the folder's own
// descriptor: a path longer than the system takes as a whole still works, and
// no link on the way is followed. errno tells why it failed.
VESK_PLATFORM_API bool SafeRenameFile(const CString& target, const CString& fromRelative, const CString& toRelative);
// Removes a file (or a link, never its target) at a cleaned relative path.
VESK_PLATFORM_API bool SafeDeleteFile(const CString& target, const CString& relative);
// Removes the folder at a cleaned relative path when it is a real, empty
// folder (never a link); false otherwise.
VESK_PLATFORM_API bool SafeRemoveEmptyFolder(const CString& target, const CString& relative);
// Removes the regular files of the folder (a cleaned relative path below
// target, empty for target itself) for which test(name) says so; never
// follows a link, never removes anything but a regular file. Returns how many
// were removed.
VESK_PLATFORM_API int SafeRemoveFilesIf(const CString& target, const CString& relative,
                                        const std::function<bool(const std::string& name)>& test);
