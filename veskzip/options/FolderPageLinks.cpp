/*
 * Carries out what the folder pages of the options decide: it checks the folder typed in, makes or
 * removes the symbolic link, and stores the result in the options. A static table describes each
 * page by its texts, its link name and pointers to its two option members, so one function serves
 * every page in it. SugarSync has a function of its own because it keeps a whole folder of links.
 * In both, the enable option is set only after the links exist.
 */
#include "veskzip/options/FolderPageLinks.h"

#include "platform/FileSystem.h"
#include "platform/SymbolicLink.h"
#include "veskzip/app/CloudClientFolders.h"
#include "veskzip/app/LinkedFolders.h"
#include "veskzip/bookmarks/VeskBookmarksTree.h"
#include "veskzip/options/VeskZipOptions.h"

#include <algorithm>

namespace {

using O = CVeskZipOptions;

// These give the lookup a fixed key each, so that the table can hold plain function pointers that
// take no argument.
CString Desktop() { return GetXdgUserFolder(L"DESKTOP"); }
CString Downloads() { return GetXdgUserFolder(L"DOWNLOAD"); }
CString Documents() { return GetXdgUserFolder(L"DOCUMENTS"); }
CString Music() { return GetXdgUserFolder(L"MUSIC"); }
CString Pictures() { return GetXdgUserFolder(L"PICTURES"); }
CString Videos() { return GetXdgUserFolder(L"VIDEOS"); }

// Makes the link in its link folder (made first when missing); false with
// the page's link error and the reason.
bool MakeLink(const CString& linkFolder, const CString& linkName, const CString& target,
              const CString& linkError, CString& error)
{
    // Each branch that fails leaves its reason here, and only a link really made returns early.
    // CreateFolderPath is called when the link folder is itself a link or is no folder; a real
    // folder goes straight to the link.
    CString reason;
    if (linkFolder.IsEmpty())
        reason = L"The application-data folder is unknown.";
    else if ((GetFileStatus(linkFolder).bIsLink || !IsFolderPath(linkFolder)) &&
             !CVeskBookmarksTree::CreateFolderPath(linkFolder))
        reason = L"The folder " + linkFolder + L" cannot be made.";
    else if (CreateSymbolicLink(JoinPath(linkFolder, linkName), target, reason))
        return true;
    error = linkError + L"\n\n" + reason;
    return false;
}

} // namespace

const std::vector<FOLDERPAGE>& GetFolderPages()
{
    // Built on the first call and kept for the life of the program, so references to its rows stay
    // valid. The rows hold pointers to members, not to values, so they work with whichever options
    // object is passed later.
    static const std::vector<FOLDERPAGE> pages = {
        {L"OneDrive", L"Enable OneDrive", L"OneDrive", true, &O::m_bEnableOneDrive, &O::m_strOneDriveUserFolder,
         GetOneDriveFolder},
        {L"Dropbox", L"Enable Dropbox", L"Dropbox", true, &O::m_bEnableDropbox, &O::m_strDropboxUserFolder,
         GetDropboxFolder},
        {L"Google Drive", L"Enable Coogle Drive", L"GoogleDrive", true, &O::m_bEnableGoogleDrive,
         &O::m_strGoogleDriveUserFolder, GetGoogleDriveFolder},
        {L"Box", L"Enable Box", L"Box", true, &O::m_bEnableBox, &O::m_strBoxUserFolder, GetBoxFolder},
        {L"iCloud Drive", L"Enable iCloud Drive", L"iCloudDrive", true, &O::m_bEnableiCloudDrive,
         &O::m_striCloudDriveUserFolder, GetiCloudDriveFolder},
        {L"Desktop", L"Enable Desktop", L"Desktop", false, &O::m_bEnableDesktop, &O::m_strDesktopUserFolder, Desktop},
        {L"Downloads", L"Enable Downloads", L"Downloads", false, &O::m_bEnableDownloads, &O::m_strDownloadsUserFolder,
         Downloads},
        {L"Documents", L"Enable Documents", L"Documents", false, &O::m_bEnableDocuments, &O::m_strDocumentsUserFolder,
         Documents},
        {L"Music", L"Enable Music", L"Music", false, &O::m_bEnableMusic, &O::m_strMusicUserFolder, Music},
        {L"Pictures", L"Enable Pictures", L"Pictures", false, &O::m_bEnablePictures, &O::m_strPicturesUserFolder,
         Pictures},
        {L"Videos", L"Enable Videos", L"Videos", false, &O::m_bEnableVideos, &O::m_strVideosUserFolder, Videos},
    };
    return pages;
}

CString GetFolderPageText(const FOLDERPAGE& page, FolderPageText text)
{
    const CString name = page.pszDisplayName;
    switch (text) {
    case FolderPageText::NotFound:
        return name + L" user folder is not found. Specify its location manually.";
    case FolderPageText::ChooserTitle:
        return L"Choose " + name + L" user folder";
    case FolderPageText::ChooserCaption:
        return name + L" Folder";
    case FolderPageText::FolderMissing:
        return L"The folder specified for " + name + L" does not exist.";
    case FolderPageText::LinkError:
        return L"Cannot create link to the " + name + L".";
    }
    // Reached only by a value outside the enumeration.
    return CString();
}

CString GetFieldFolder(const CString& field)
{
    // The cut comes before the trim: "/home/a " followed by a line break and a note gives
    // "/home/a". A field that begins with a line break gives an empty folder.
    CString folder = field.SpanExcluding(L"\r\n");
    folder.Trim();
    return folder;
}

bool CheckFolderPage(const FOLDERPAGE& page, bool bEnable, const CString& field, CString& message)
{
    if (!bEnable)
        return true;
    const CString folder = GetFieldFolder(field);
    // The empty test must come first, as it guards the access to the first character. A relative
    // path fails even when it names an existing folder.
    if (!folder.IsEmpty() && folder[0] == L'/' && IsFolderPath(folder))
        return true;
    message = GetFolderPageText(page, FolderPageText::FolderMissing);
    return false;
}

bool ApplyFolderPage(CVeskZipOptions& options, const FOLDERPAGE& page, bool bChecked, const CString& field,
                     BYTE& bChanged, CString& error)
{
    // Both are references into the options, so every assignment below changes the stored state at
    // once.
    BYTE& bEnable = options.*page.pEnable;
    CString& folder = options.*page.pFolder;
    const CString linkFolder = CLinkedFolders::GetLinkFolder(
        options.m_strAppDataFolder, page.bCloudDrive ? CLinkedFolders::kCloudDrives : CLinkedFolders::kSpecialFolders);
    const CString linkError = GetFolderPageText(page, FolderPageText::LinkError);
    if (!bChecked) {
        // The flag is only ever set, never cleared, so a caller can pass the same one through
        // several pages.
        if (bEnable)
            bChanged = 1;
        // Cleared before the link is touched, so the page is stored off even when the removal
        // below fails.
        bEnable = 0;
        folder.Empty();
        // No link there (or a file or folder of the user's) is nothing to remove.
        const CString link = linkFolder.IsEmpty() ? CString() : JoinPath(linkFolder, page.pszLinkName);
        CString reason;
        // The tests run from left to right: with no path or no link there the page is done, and
        // the removal is tried only on a real link. Its failure alone reaches the error below.
        if (link.IsEmpty() || !GetFileStatus(link).bIsLink || RemoveSymbolicLink(link, reason))
            return true;
        error = L"Cannot remove the link to the " + CString(page.pszDisplayName) + L".\n\n" + reason;
        return false;
    }
    const CString newFolder = GetFieldFolder(field);
    // Still on with the same folder and its link in place: nothing to do.
    // Otherwise the link follows an edited folder (and comes back when it went).
    if (bEnable && newFolder == folder && ReadLinkTarget(JoinPath(linkFolder, page.pszLinkName)) == folder)
        return true;
    // The link comes before the option members: when it fails, a page that was off stays off, and
    // one that was on keeps its former folder.
    if (!MakeLink(linkFolder, page.pszLinkName, newFolder, linkError, error))
        return false;
    bEnable = 1;
    bChanged = 1;
    folder = newFolder;
    return true;
}

bool ApplySugarSyncPage(CVeskZipOptions& options, CLinkedFolders& linked, bool bChecked, BYTE& bChanged,
                        CString& error)
{
    const CString root = CLinkedFolders::GetLinkFolder(options.m_strAppDataFolder, CLinkedFolders::kSugarSync);
    if (!bChecked) {
        if (options.m_bEnableSugarSync)
            bChanged = 1;
        options.m_bEnableSugarSync = 0;
        // The link root is forgotten together with the option, whatever happens to the folder on
        // disk.
        linked.m_strSugarSyncLinkRoot.Empty();
        // A root that is itself a link is left alone, since listing it would show the contents of
        // its target and the loop would remove links there.
        if (root.IsEmpty() || GetFileStatus(root).bIsLink)
            return true;
        std::vector<FOLDERITEM> items;
        ListFolder(root, items);
        CString reason;
        // Only links are removed; files and folders of the user's stay. A link that cannot be
        // removed does not stop the others, and its reason is not reported.
        for (const FOLDERITEM& item : items)
            if (item.bIsLink)
                RemoveSymbolicLink(JoinPath(root, item.strName), reason);
        RemoveDirectoryW(root); // stays when something else is in it
        return true;
    }
    // Returning here leaves the recorded links as they are; a changed set of synchronised folders
    // is picked up only by switching off and on again.
    if (options.m_bEnableSugarSync)
        return true;
    const CString linkError = L"Cannot create link to the SugarSync.";
    // Unlike the link folder of the other pages, a root that is a link is refused outright and
    // CreateFolderPath is not tried.
    if (root.IsEmpty() || GetFileStatus(root).bIsLink || !CVeskBookmarksTree::CreateFolderPath(root)) {
        error = linkError + L"\n\nThe folder " + (root.IsEmpty() ? CString(L"SugarSync") : root) +
                L" cannot be made.";
        return false;
    }
    linked.m_strSugarSyncLinkRoot = root;
    // Emptied first, because the loop takes every recorded link as a name already used in this
    // run.
    linked.m_arrSugarSyncLinks.RemoveAll();
    for (const CString& folder : linked.m_arrSugarSyncFolders) {
        CString name = GetFileNamePart(folder);
        CString link = JoinPath(root, name);
        // Links are named after the last component alone: "/a/Work" and "/b/Work" would both need
        // the link "Work", so the second folder ends the run with an error instead of taking over
        // the first one's link.
        const bool bTaken = std::find(linked.m_arrSugarSyncLinks.begin(), linked.m_arrSugarSyncLinks.end(), link) !=
                            linked.m_arrSugarSyncLinks.end();
        if (bTaken) {
            error = linkError + L"\n\nTwo synchronised folders are named " + name + L".";
            return false;
        }
        if (!MakeLink(root, name, folder, linkError, error))
            return false;
        // Recorded only once the link has been made, so the list holds no link that failed.
        linked.m_arrSugarSyncLinks.Add(link);
    }
    // Reached only when every folder has its link; any earlier return leaves the option off. With
    // no synchronised folders the loop does nothing and SugarSync is switched on with an empty
    // link folder.
    options.m_bEnableSugarSync = 1;
    bChanged = 1;
    return true;
}
