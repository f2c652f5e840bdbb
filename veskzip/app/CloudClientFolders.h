#pragma once

#include "platform/Collections.h"

// Where the cloud clients and the desktop keep the user's folders, read from
// the clients' own files (never written). Each returns a path, or an empty
// text when the client's file is missing or does not hold what is expected.

// sync_dir of the OneDrive client's config ($XDG_CONFIG_HOME/onedrive/config,
// then ~/.config/onedrive/config; "~" stands for the home folder), else
// ~/OneDrive when that is a folder.
CString GetOneDriveFolder();
// The second line of ~/.dropbox/host.db, Base64-decoded.
CString GetDropboxFolder();
// local_sync_root_path of $XDG_DATA_HOME/Google/Drive/sync_config.db (else
// of user_default/sync_config.db there), opened read-only; a Windows
// long-path prefix ("\\?\") is dropped.
CString GetGoogleDriveFolder();
// The first line (without its line end) of $XDG_DATA_HOME/Box Sync/
// sync_root_folder.txt, else ~/Box when that is a folder.
CString GetBoxFolder();
// ~/iCloudDrive when that is a folder.
CString GetiCloudDriveFolder();
// The SugarSync client has no icon file of its own here: always empty.
CString GetSugarSyncIcon();
// Appends the folders that the SugarSync client synchronises, found in its
// databases under $XDG_DATA_HOME/SugarSync (read-only, every value bound);
// true when it found at least one.
bool ReadSugarSyncFolders(CStringArray& folders);

// The XDG user folder named by its user-dirs key ("DESKTOP", "DOWNLOAD",
// "DOCUMENTS", "MUSIC", "PICTURES", "VIDEOS") in $XDG_CONFIG_HOME/user-dirs.dirs,
// the desktop defaulting to ~/Desktop; empty unless it is an existing folder
// other than the home folder (which the file uses to switch a folder off).
CString GetXdgUserFolder(const wchar_t* pszKey);
