#pragma once

#include "platform/Collections.h"
#include "veskzip/app/CloudDriveItem.h"
#include "veskzip/app/DriveInfo.h"
#include "veskzip/app/QuickAccessMap.h"
#include "veskzip/common/SortStringArray.h"

#include <map>
#include <memory>
#include <string>
#include <vector>
#include <wx/app.h>
#include <wx/filehistory.h>

class CMainFrame;

// Overwrites the characters of a text that held a password and empties it.
void WipePasswordText(CString& text);

// The application object: start-up, the profile, the recent-file list, the
// About box, and the lists the browsers read (linked folders, drives, Quick
// Access links, remembered archive passwords).
class CVeskZipApp : public wxApp
{
public:
    CVeskZipApp();
    ~CVeskZipApp() override;

    bool OnInit() override;
    int OnExit() override;
    // Start-up with the program's arguments: locale, profile, recent files,
    // the main frame (which opens an archive named in the arguments), shown.
    bool InitInstance(const std::vector<CString>& args);
    // The About box, unless a long operation runs (which is asked to stop).
    void OnAppAbout();

    // The profile: $XDG_CONFIG_HOME/Vesk Systems/veskzip/profile.ini, made
    // the global wxConfig. Without an application-data folder the profile
    // lives in memory only.
    static CString GetProfilePath();
    static void OpenProfile();
    // Writes the profile and closes it.
    static void CloseProfile();

    // Quick Access maps.
    static bool AddQuickAccessLink(CQuickAccessMap& map, const CString& linkPath, const CString& targetPath);
    static CString LookupQuickAccessLink(const CQuickAccessMap& map, const CString& linkPath);
    // The longest target that is the path or a folder holding it (compared
    // exactly); empty when none.
    static CString FindQuickAccessTarget(const CQuickAccessMap& map, const CString& path);
    // The path is the folder or lies below it (exact comparison, the folder
    // followed by "/" or the path's end).
    static bool IsPathInFolder(const CString& path, const CString& folder);

    CMainFrame* GetMainFrame() const;
    wxFileHistory& GetRecentFiles() { return m_recentFiles; }

    int m_nAppLook = 0;
    BYTE m_bHiColorIcons = 1;
    CStringArray m_arrRarPasswords;
    CStringArray m_arr7zPasswords;
    // The remembered passwords of a format row's list (strPasswordList):
    // "RAR" and "7z" are the two above, any other name has a list of its own.
    CStringArray& GetPasswordList(const CString& name);
    // Every list, for clearing and wiping.
    std::vector<CStringArray*> GetPasswordLists();
    BYTE m_bCloudDrivesEnabled = 0;
    CSortStringArray m_arrLinkPaths;
    std::vector<std::unique_ptr<CCloudDriveItem>> m_arrLinkedFolders;
    BYTE m_bSpecialFoldersEnabled = 0;
    std::vector<std::unique_ptr<CCloudDriveItem>> m_arrSugarSyncItems;
    std::map<std::wstring, CStringArray> m_mapOtherPasswords;
    std::vector<std::unique_ptr<CDriveInfo>> m_arrArchiveDrives;
    std::vector<std::unique_ptr<CDriveInfo>> m_arrFileDrives;
    BYTE m_bArchiveQuickAccess = 0;
    BYTE m_bFileQuickAccess = 0;
    CString m_strArchiveQuickAccessFolder;
    CString m_strFileQuickAccessFolder;
    BYTE m_abQuickAccessShow[4] = {0, 0, 0, 0};
    unsigned m_nArchiveQuickAccessFiles = 0;
    unsigned m_nArchiveQuickAccessFolders = 0;
    unsigned m_nFileQuickAccessFiles = 0;
    unsigned m_nFileQuickAccessFolders = 0;
    CQuickAccessMap m_mapArchiveQuickAccess;
    CQuickAccessMap m_mapFileQuickAccess;
    // The file browser's Quick Access root item (invalid until the tree has one).
    wxTreeItemId m_hFileQuickAccessItem;
    // Set around one path lookup of the file tree that stands for an item of
    // the archive tree: Quick Access then resolves with the archive browser's links.
    BYTE m_bUseArchiveQuickAccess = 0;
    // Set while an archive is being created: the archive browser's listings
    // and status texts stay silent.
    BYTE m_bCreatingArchive = 0;

private:
    wxFileHistory m_recentFiles{4};
};

// The running application object, or null when the running wxApp is another.
CVeskZipApp* GetVeskZipApp();
