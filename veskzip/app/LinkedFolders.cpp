/*
 * Reads the program's link folders and fills the application's lists from them: Quick Access maps
 * with their counts, link paths, and items that pair a link with its real folder. LoadAll runs the
 * steps in a fixed order, as the SugarSync links must be in the members before the cloud folders
 * are built from them, and the special folders are appended to the same lists afterwards.
 * GetCloudDrivePath later uses those items in the other direction, turning a real path into the
 * one shown to the user.
 */
#include "veskzip/app/LinkedFolders.h"

#include "platform/FileSystem.h"
#include "platform/SymbolicLink.h"
#include "veskzip/app/CloudClientFolders.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/bookmarks/VeskBookmarksTree.h"
#include "veskzip/options/VeskZipOptions.h"

#include <memory>
#include <vector>

namespace {

// Fills a Quick Access map from its link folder and counts the folder's
// sub-folders and files (links counted by what they lead to).
void ReadQuickAccessFolder(const CString& folder, CQuickAccessMap& map, unsigned& files, unsigned& folders)
{
    // The counters are only increased, so the caller sets them to zero first.
    std::vector<FOLDERITEM> items;
    ListFolder(folder, items);
    for (const FOLDERITEM& item : items) {
        const CString path = JoinPath(folder, item.strName);
        // Loading also tidies the disk: a link that leads nowhere is removed, and it is neither
        // mapped nor counted even if the removal fails.
        if (item.bIsLink && IsDanglingLink(path)) {
            CString error;
            RemoveSymbolicLink(path, error); // left as it is when it cannot go
            continue;
        }
        if (item.bIsLink) {
            CString target = ReadLinkTarget(path);
            if (!target.IsEmpty())
                CVeskZipApp::AddQuickAccessLink(map, path, target);
        }
        // Links reach this point as well, so a link to a file adds to the files and one to a
        // folder to the folders, whether or not its target could be read.
        if (item.bIsRegular)
            ++files;
        else if (!item.bIsOther)
            ++folders;
    }
}

void LoadQuickAccessFolder(const CString& folder, CQuickAccessMap& map, unsigned& files, unsigned& folders)
{
    // A link standing in place of the folder is not read through. It takes the same branch as a
    // missing folder, and the map and counts stay untouched.
    if (GetFileStatus(folder).bIsLink || !IsFolderPath(folder))
        CVeskBookmarksTree::CreateFolderPath(folder);
    else
        ReadQuickAccessFolder(folder, map, files, folders);
}

// The entries of a link folder that stand for folders (links, dangling or
// not, to anything but a file, and real folders), as full paths.
std::vector<CString> ListLinkPaths(const CString& folder)
{
    std::vector<CString> paths;
    std::vector<FOLDERITEM> items;
    ListFolder(folder, items);
    for (const FOLDERITEM& item : items) {
        if (item.bIsFolder || (item.bIsLink && !item.bIsRegular))
            paths.push_back(JoinPath(folder, item.strName));
    }
    return paths;
}

std::unique_ptr<CCloudDriveItem> MakeItem(const CString& linkPath, const CString& folder)
{
    auto item = std::make_unique<CCloudDriveItem>();
    item->m_strLinkPath = linkPath;
    item->m_strFolder = folder;
    return item;
}

// Ties a link name to its switch and folder option through member pointers, so one loop serves
// both the cloud and the special folder table.
struct LINKEDFOLDER
{
    const wchar_t* pszLinkName;
    BYTE CVeskZipOptions::*pEnable;
    CString CVeskZipOptions::*pFolder;
};

// Adds an item for every link path named after a switched-on folder whose
// folder option names an existing path.
void AddNamedItems(CVeskZipApp& app, const CVeskZipOptions& options, const LINKEDFOLDER* table, std::size_t count)
{
    for (const CString& linkPath : app.m_arrLinkPaths) {
        const CString name = GetFileNamePart(linkPath);
        for (std::size_t i = 0; i < count; ++i) {
            // The item's folder comes from the options and not from the link's target. The index
            // and member access bind tighter than ".*", so no brackets are needed.
            const CString& folder = options.*table[i].pFolder;
            if (name == table[i].pszLinkName && options.*table[i].pEnable && PathExists(folder))
                app.m_arrLinkedFolders.push_back(MakeItem(linkPath, folder));
        }
    }
}

} // namespace

CString CLinkedFolders::GetLinkFolder(const CString& appDataFolder, const wchar_t* pszName)
{
    // An empty base must stay empty; otherwise the result would be a path directly below the file
    // system root. With /home/u/.config it is "/home/u/.config/Vesk Systems/Vesk-ZIP Archiver/"
    // plus the name.
    if (appDataFolder.IsEmpty())
        return CString();
    return appDataFolder + L"/Vesk Systems/Vesk-ZIP Archiver/" + pszName;
}

void CLinkedFolders::LoadAll(CVeskZipApp& app, const CVeskZipOptions& options)
{
    // Everything the later steps append to is emptied first, so a repeated load does not double
    // the entries. The link root is emptied too, since LoadSugarSyncLinks leaves it alone when it
    // finds nothing.
    app.m_arrLinkPaths.RemoveAll();
    app.m_arrLinkedFolders.clear();
    app.m_arrSugarSyncItems.clear();
    m_arrSugarSyncFolders.RemoveAll();
    m_arrSugarSyncLinks.RemoveAll();
    m_strSugarSyncLinkRoot.Empty();

    LoadQuickAccess(app, options);
    app.m_bArchiveQuickAccess =
        options.m_bShowFoldersInQuickAccessArchiveBrowser || options.m_bShowArchivesInQuickAccessArchiveBrowser;
    app.m_bFileQuickAccess =
        options.m_bShowFoldersInQuickAccessFileBrowser || options.m_bShowFilesInQuickAccessFileBrowser;
    app.m_bCloudDrivesEnabled = options.m_bEnableiCloudDrive || options.m_bEnableBox ||
                                options.m_bEnableGoogleDrive || options.m_bEnableDropbox ||
                                options.m_bEnableOneDrive || options.m_bEnableSugarSync;
    // Has to come before LoadCloudDriveFolders, which reads the link root and the two arrays set
    // here.
    if (options.m_bEnableSugarSync)
        LoadSugarSyncLinks(options.m_strAppDataFolder);
    if (app.m_bCloudDrivesEnabled)
        LoadCloudDriveFolders(app, options);
    app.m_bSpecialFoldersEnabled = options.m_bEnableDesktop || options.m_bEnableDownloads ||
                                   options.m_bEnableDocuments || options.m_bEnableMusic ||
                                   options.m_bEnablePictures || options.m_bEnableVideos;
    // Runs whatever the flag says: the link paths are listed in any case, and AddNamedItems
    // filters by each folder's own switch.
    LoadSpecialFolders(app, options);
}

void CLinkedFolders::LoadQuickAccess(CVeskZipApp& app, const CVeskZipOptions& options)
{
    // The first two entries belong to the archive browser and the last two to the file browser, in
    // each pair the files or archives before the folders.
    app.m_abQuickAccessShow[0] = options.m_bShowArchivesInQuickAccessArchiveBrowser;
    app.m_abQuickAccessShow[1] = options.m_bShowFoldersInQuickAccessArchiveBrowser;
    app.m_abQuickAccessShow[2] = options.m_bShowFilesInQuickAccessFileBrowser;
    app.m_abQuickAccessShow[3] = options.m_bShowFoldersInQuickAccessFileBrowser;
    // Cleared before the early return, so without a data folder the maps are empty and the counts
    // zero.
    app.m_mapArchiveQuickAccess.clear();
    app.m_mapFileQuickAccess.clear();
    app.m_nArchiveQuickAccessFiles = app.m_nArchiveQuickAccessFolders = 0;
    app.m_nFileQuickAccessFiles = app.m_nFileQuickAccessFolders = 0;
    if (options.m_strAppDataFolder.IsEmpty())
        return;
    // The folders are known whatever is shown: the browsers add links to them.
    app.m_strArchiveQuickAccessFolder = GetLinkFolder(options.m_strAppDataFolder, kArchiveQuickAccess);
    app.m_strFileQuickAccessFolder = GetLinkFolder(options.m_strAppDataFolder, kFileQuickAccess);
    if (options.m_bShowArchivesInQuickAccessArchiveBrowser || options.m_bShowFoldersInQuickAccessArchiveBrowser)
        LoadQuickAccessFolder(app.m_strArchiveQuickAccessFolder, app.m_mapArchiveQuickAccess,
                              app.m_nArchiveQuickAccessFiles, app.m_nArchiveQuickAccessFolders);
    if (options.m_bShowFilesInQuickAccessFileBrowser || options.m_bShowFoldersInQuickAccessFileBrowser)
        LoadQuickAccessFolder(app.m_strFileQuickAccessFolder, app.m_mapFileQuickAccess,
                              app.m_nFileQuickAccessFiles, app.m_nFileQuickAccessFolders);
}

bool CLinkedFolders::LoadSugarSyncLinks(const CString& appDataFolder)
{
    m_arrSugarSyncFolders.RemoveAll();
    m_arrSugarSyncLinks.RemoveAll();
    const CString root = GetLinkFolder(appDataFolder, kSugarSync);
    if (root.IsEmpty())
        return false;
    std::vector<FOLDERITEM> items;
    ListFolder(root, items);
    for (const FOLDERITEM& item : items) {
        const CString link = JoinPath(root, item.strName);
        CString target = item.bIsLink ? ReadLinkTarget(link) : CString();
        // Real folders, links with no readable target and links that do not lead to a folder are
        // passed over.
        if (target.IsEmpty() || !IsFolderPath(link))
            continue;
        // The two arrays run in parallel: the same index holds a folder and the link to it, so
        // both are added to together.
        m_arrSugarSyncFolders.Add(target);
        m_arrSugarSyncLinks.Add(link);
    }
    if (m_arrSugarSyncFolders.GetSize() == 0)
        return false;
    // Set only when at least one link was found; LoadCloudDriveFolders takes an empty root as
    // nothing to show.
    m_strSugarSyncLinkRoot = root;
    return true;
}

void CLinkedFolders::LoadCloudDriveFolders(CVeskZipApp& app, const CVeskZipOptions& options)
{
    if (!app.m_bCloudDrivesEnabled)
        return;
    for (const CString& path : ListLinkPaths(GetLinkFolder(options.m_strAppDataFolder, kCloudDrives)))
        app.m_arrLinkPaths.Add(path);
    // Sorted before the items are made, because they follow the order of this array. The special
    // folders' paths come later and keep the order of their listing.
    app.m_arrLinkPaths.Sort();
    static const LINKEDFOLDER kDrives[] = {
        {L"OneDrive", &CVeskZipOptions::m_bEnableOneDrive, &CVeskZipOptions::m_strOneDriveUserFolder},
        {L"GoogleDrive", &CVeskZipOptions::m_bEnableGoogleDrive, &CVeskZipOptions::m_strGoogleDriveUserFolder},
        {L"Dropbox", &CVeskZipOptions::m_bEnableDropbox, &CVeskZipOptions::m_strDropboxUserFolder},
        {L"Box", &CVeskZipOptions::m_bEnableBox, &CVeskZipOptions::m_strBoxUserFolder},
        {L"iCloudDrive", &CVeskZipOptions::m_bEnableiCloudDrive, &CVeskZipOptions::m_striCloudDriveUserFolder},
    };
    AddNamedItems(app, options, kDrives, std::size(kDrives));
    for (const CString& linkPath : app.m_arrLinkPaths) {
        if (GetFileNamePart(linkPath) != L"SugarSync" || !options.m_bEnableSugarSync ||
            m_strSugarSyncLinkRoot.IsEmpty() || !IsFolderPath(m_strSugarSyncLinkRoot))
            continue;
        // The SugarSync entry stands for the folder of links as a whole, while the synchronised
        // folders go to a list of their own below.
        auto item = MakeItem(linkPath, m_strSugarSyncLinkRoot);
        item->m_strIconFile = GetSugarSyncIcon();
        item->m_bHasIcon = item->m_strIconFile.IsEmpty() ? 0 : 1;
        app.m_arrLinkedFolders.push_back(std::move(item));
        // Both sizes are tested because GetSugarSyncFolders refills only the folders, so the
        // arrays need not be equally long.
        for (int i = 0; i < m_arrSugarSyncFolders.GetSize() && i < m_arrSugarSyncLinks.GetSize(); ++i)
            app.m_arrSugarSyncItems.push_back(MakeItem(m_arrSugarSyncLinks[i], m_arrSugarSyncFolders[i]));
    }
}

void CLinkedFolders::LoadSpecialFolders(CVeskZipApp& app, const CVeskZipOptions& options)
{
    for (const CString& path : ListLinkPaths(GetLinkFolder(options.m_strAppDataFolder, kSpecialFolders)))
        app.m_arrLinkPaths.Add(path);
    static const LINKEDFOLDER kSpecial[] = {
        {L"Desktop", &CVeskZipOptions::m_bEnableDesktop, &CVeskZipOptions::m_strDesktopUserFolder},
        {L"Downloads", &CVeskZipOptions::m_bEnableDownloads, &CVeskZipOptions::m_strDownloadsUserFolder},
        {L"Documents", &CVeskZipOptions::m_bEnableDocuments, &CVeskZipOptions::m_strDocumentsUserFolder},
        {L"Music", &CVeskZipOptions::m_bEnableMusic, &CVeskZipOptions::m_strMusicUserFolder},
        {L"Pictures", &CVeskZipOptions::m_bEnablePictures, &CVeskZipOptions::m_strPicturesUserFolder},
        {L"Videos", &CVeskZipOptions::m_bEnableVideos, &CVeskZipOptions::m_strVideosUserFolder},
    };
    // The array still holds the cloud link paths at this point. No name stands in both tables, so
    // a path gets no second item.
    AddNamedItems(app, options, kSpecial, std::size(kSpecial));
}

bool CLinkedFolders::GetSugarSyncFolders(const CString& appDataFolder)
{
    // Replaces the folders with those from the client's own databases, not from the links; on
    // failure the array is left empty.
    m_arrSugarSyncFolders.RemoveAll();
    if (!ReadSugarSyncFolders(m_arrSugarSyncFolders))
        return false;
    const CString root = GetLinkFolder(appDataFolder, kSugarSync);
    // The root is taken only if the folder exists, but the result is true without it.
    if (!root.IsEmpty() && IsFolderPath(root))
        m_strSugarSyncLinkRoot = root;
    return true;
}

CString CLinkedFolders::GetCloudDrivePath(const CVeskZipApp& app, const CString& path, int& prefixLength)
{
    auto match = [&](const std::vector<std::unique_ptr<CCloudDriveItem>>& items, CString& shown) {
        for (const auto& item : items) {
            // With the folder "/home/u/Dropbox/", a link named "Dropbox" and the path
            // "/home/u/Dropbox/a.txt", the slash is cut, the shown path is "Dropbox/a.txt" and the
            // prefix length is 8, the characters before the folder's own name.
            CString folder = item->m_strFolder;
            while (folder.GetLength() > 1 && folder[folder.GetLength() - 1] == L'/')
                folder.Delete(folder.GetLength() - 1);
            // Leaves out an empty folder and "/", which would otherwise claim every absolute path.
            if (folder.GetLength() < 2 || !CVeskZipApp::IsPathInFolder(path, folder))
                continue;
            // The link's own name: a SugarSync link may be named apart from its folder.
            shown = GetFileNamePart(item->m_strLinkPath) + path.Mid(folder.GetLength());
            prefixLength = folder.ReverseFind(L'/') + 1;
            return true;
        }
        return false;
    };
    CString shown;
    // The first matching item wins, and the linked folders are asked before the SugarSync ones.
    // When nothing matches, the result is empty and prefixLength keeps the caller's value.
    if (match(app.m_arrLinkedFolders, shown))
        return shown;
    if (match(app.m_arrSugarSyncItems, shown))
        return L"SugarSync/" + shown;
    return CString();
}
