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
