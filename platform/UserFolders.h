#pragma once

#include "platform/CString.h"
#include "platform/PlatformExport.h"

// The user's folders as this system places them (XDG base directories).
// Each is an absolute path without a trailing "/", or empty when it cannot
// be determined (no usable variable and no HOME). The three base folders are
// made (with their missing parents, mode 0700) when they are missing.

// The roaming application-data folder: $XDG_CONFIG_HOME, else ~/.config.
VESK_PLATFORM_API CString GetAppDataFolder();
// The user's temporary path: $XDG_CACHE_HOME, else ~/.cache.
VESK_PLATFORM_API CString GetUserTempPath();
// The local application-data folder: $XDG_DATA_HOME, else ~/.local/share.
VESK_PLATFORM_API CString GetLocalAppDataFolder();
// The user's home folder: $HOME when it is an absolute path.
VESK_PLATFORM_API CString GetHomeFolder();

// Makes sure path is a folder private to the user: created with mode 0700
// when missing (its parent must exist), refused when it is a symbolic link,
// not a folder or not owned by the user; group and other access is removed.
// When bEmpty is set, everything inside it is deleted (see
// DeleteFolderContents). False when the folder cannot be used.
VESK_PLATFORM_API bool PreparePrivateFolder(const CString& path, bool bEmpty);

// Deletes everything inside the folder without following any symbolic link:
// a link is removed itself, sub-folders are emptied and removed, nothing
// outside the folder is touched. Entries that cannot be deleted are left;
// false when anything was left or the folder could not be opened.
VESK_PLATFORM_API bool DeleteFolderContents(const CString& path);
