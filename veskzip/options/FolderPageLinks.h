#pragma once

#include "platform/Collections.h"
#include "platform/Types.h"

#include <vector>

class CLinkedFolders;
class CVeskZipOptions;

// What the cloud-drive and special-folder pages of the Options dialog do
// besides showing their controls: the table of the eleven folder pages, the
// folder check, and the links made and removed on OK.

struct FOLDERPAGE
{
    const wchar_t* pszDisplayName; // "Google Drive": the name in the page's texts
    const wchar_t* pszEnableText;  // the enable box
    const wchar_t* pszLinkName;    // "GoogleDrive": the link in its link folder
    bool bCloudDrive;              // the link lies in CloudDrives, else in SpecialFolders
    BYTE CVeskZipOptions::*pEnable;
    CString CVeskZipOptions::*pFolder;
    CString (*fnSuggestFolder)(); // the folder the enable box proposes, or empty
};

// The eleven folder pages: OneDrive, Dropbox, Google Drive, Box, iCloud
// Drive, Desktop, Downloads, Documents, Music, Pictures, Videos.
const std::vector<FOLDERPAGE>& GetFolderPages();

enum class FolderPageText { NotFound, ChooserTitle, ChooserCaption, FolderMissing, LinkError };
// The page's texts: "OneDrive user folder is not found. Specify its location
// manually.", "Choose OneDrive user folder", "OneDrive Folder", "The folder
// specified for OneDrive does not exist.", "Cannot create link to the OneDrive.".
CString GetFolderPageText(const FOLDERPAGE& page, FolderPageText text);

// The folder a field names: its first line without surrounding blanks.
CString GetFieldFolder(const CString& field);

// The folder check of a page: passes when the page is switched off or the
// field names an existing folder by an absolute path; otherwise false with
// the page's "does not exist" text in message.
bool CheckFolderPage(const FOLDERPAGE& page, bool bEnable, const CString& field, CString& message);

// Applies a folder page's box on OK. Switched on: the option is set, the
// folder stored and the link made (replacing an older link of that name);
// a folder edited while the page stays on moves the link. Switched off: the
// option is cleared, the folder emptied and the link removed (never its
// target). bChanged is set when the stored state changed. False when the link
// cannot be made: error holds the page's link error, an empty line and the
// system's reason, and the page is stored switched off (or, when it was on
// already, as it was). False too when a link switched off cannot be removed
// (the page is stored off all the same).
bool ApplyFolderPage(CVeskZipOptions& options, const FOLDERPAGE& page, bool bChecked, const CString& field,
                     BYTE& bChanged, CString& error);

// Applies the SugarSync page's box on OK: switched on, the SugarSync link
// folder is made with one link per synchronised folder of linked (named
// after the folder's last component; the first link that cannot be made
// stops, and SugarSync is stored off); switched off, the links in that
// folder and then the folder go. Already on and still on: nothing.
bool ApplySugarSyncPage(CVeskZipOptions& options, CLinkedFolders& linked, bool bChecked, BYTE& bChanged,
                        CString& error);
