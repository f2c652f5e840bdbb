#pragma once

#include "platform/Collections.h"

class CVeskZipApp;
class CVeskZipOptions;

// The folders the browsers show besides the drives: the Quick Access links,
// the cloud-drive and special-folder links and the SugarSync links, all
// symbolic links in link folders beside the options file. The main frame
// holds one object and loads the lists into the application object once at
// start-up; links made or removed later show at the next start.
class CLinkedFolders
{
public:
    // <application-data folder>/Vesk Systems/Vesk-ZIP Archiver/<name>; empty
    // when the application-data folder is unknown.
    static CString GetLinkFolder(const CString& appDataFolder, const wchar_t* pszName);
    static constexpr const wchar_t* kCloudDrives = L"CloudDrives";
    static constexpr const wchar_t* kSpecialFolders = L"SpecialFolders";
    static constexpr const wchar_t* kSugarSync = L"CloudDrives/SugarSync";
    static constexpr const wchar_t* kArchiveQuickAccess = L"ArchiveBrowserQuickAccess/Quick Access";
    static constexpr const wchar_t* kFileQuickAccess = L"FileBrowserQuickAccess/Quick Access";

    // The start-up sequence: empties the application's lists, then
    // LoadQuickAccess, the Quick Access and enable switches of the
    // application, LoadSugarSyncLinks (SugarSync on), LoadCloudDriveFolders
    // and LoadSpecialFolders.
    void LoadAll(CVeskZipApp& app, const CVeskZipOptions& options);

    // Each browser's Quick Access folder, when one of its show options is
    // set: made when missing; otherwise its links fill the map (link path to
    // target) and its sub-folders and files are counted. A link whose target
    // is missing is removed; real files and folders are never touched.
    void LoadQuickAccess(CVeskZipApp& app, const CVeskZipOptions& options);
    // The SugarSync links that lead to folders: their targets into
    // m_arrSugarSyncFolders and the links into m_arrSugarSyncLinks; the link
    // folder becomes m_strSugarSyncLinkRoot. True when there is at least one.
    bool LoadSugarSyncLinks(const CString& appDataFolder);
    // One item per cloud-drive link whose drive is switched on and whose
    // folder option names an existing path; the SugarSync item with one
    // sub-item per SugarSync link. The link paths join app.m_arrLinkPaths
    // (sorted). Nothing while the application's cloud drives are off.
    void LoadCloudDriveFolders(CVeskZipApp& app, const CVeskZipOptions& options);
    // One item per special-folder link whose folder is switched on and exists.
    void LoadSpecialFolders(CVeskZipApp& app, const CVeskZipOptions& options);

    // The SugarSync client's synchronised folders into m_arrSugarSyncFolders
    // (see ReadSugarSyncFolders); when there are some and the SugarSync link
    // folder exists, it becomes m_strSugarSyncLinkRoot. True when found.
    bool GetSugarSyncFolders(const CString& appDataFolder);

    // The path under which a real path inside a linked folder shows in the
    // browsers ("Dropbox/docs/a.zip" for /u/Dropbox/docs/a.zip, SugarSync's
    // folders below "SugarSync/"), or empty. prefixLength becomes the length
    // of the linked folder's parent with its "/" ("/u/"); unchanged when
    // nothing matched. The folder must be the path or end at a "/" in it.
    static CString GetCloudDrivePath(const CVeskZipApp& app, const CString& path, int& prefixLength);

    CStringArray m_arrSugarSyncFolders;
    CString m_strSugarSyncLinkRoot;
    CStringArray m_arrSugarSyncLinks;
};
