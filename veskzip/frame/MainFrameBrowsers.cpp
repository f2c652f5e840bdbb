// The main frame's side of the browsers: start-up of the trees and the
// watch on mounted volumes.
#include "veskzip/frame/MainFrame.h"

#include "platform/FileSystem.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/archivebrowser/ArchiveDock.h"
#include "veskzip/archivebrowser/ArchiveFormats.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/browsers/FileIconList.h"
#include "veskzip/filebrowser/FileDock.h"
#include "veskzip/filebrowser/VeskFileTree.h"
#include "veskzip/views/ArchiveView.h"
#include "veskzip/views/FileView.h"

#include <gio/gio.h>
#include <unistd.h>

namespace {

CString ReadLinkTarget(const CString& link)
{
    std::string buffer(4096, '\0');
    ssize_t length = ::readlink(NativePath(link).c_str(), buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size())
        return CString();
    buffer.resize(static_cast<std::size_t>(length));
    CString target = CString::FromUtf8(buffer);
    if (!target.IsEmpty() && target[0] != L'/')
        target = JoinPath(GetParentPath(link), target);
    return target;
}

CString GetMountRoot(GMount* mount)
{
    CString root;
    if (GFile* file = g_mount_get_root(mount)) {
        if (char* path = g_file_get_path(file)) {
            root = CString::FromUtf8(path);
            g_free(path);
        }
        g_object_unref(file);
    }
    return root;
}

void OnMountAdded(GVolumeMonitor*, GMount*, gpointer frame)
{
    static_cast<CMainFrame*>(frame)->OnDeviceChange(true, CString());
}

void OnMountRemoved(GVolumeMonitor*, GMount* mount, gpointer frame)
{
    static_cast<CMainFrame*>(frame)->OnDeviceChange(false, GetMountRoot(mount));
}

} // namespace

CVeskFileTree* CMainFrame::GetFileTree() const
{
    return m_pFileView && m_pFileView->m_wndDock ? m_pFileView->m_wndDock->m_wndTree : nullptr;
}

CString CMainFrame::GetFileBrowserFolder() const
{
    return m_pFileView ? m_pFileView->GetSelectedFolder() : CString();
}

CVeskArchiveTree* CMainFrame::GetArchiveTree() const
{
    return m_pArchiveView && m_pArchiveView->m_wndDock ? m_pArchiveView->m_wndDock->m_wndTree : nullptr;
}

namespace {

// Reads the links of a Quick Access link folder into its map; counts the
// links to files and to folders.
void ReadQuickAccessLinks(const CString& folder, CQuickAccessMap& map, unsigned& files, unsigned& folders)
{
    map.clear();
    files = folders = 0;
    std::vector<FOLDERITEM> links;
    ListFolder(folder, links);
    for (const FOLDERITEM& link : links) {
        if (!link.bIsLink)
            continue;
        CString linkPath = JoinPath(folder, link.strName);
        CString target = ReadLinkTarget(linkPath);
        if (target.IsEmpty() || !CVeskZipApp::AddQuickAccessLink(map, linkPath, target))
            continue;
        if (link.bIsRegular)
            ++files;
        else if (!link.bIsOther)
            ++folders;
    }
}

} // namespace

void CMainFrame::InitBrowsers()
{
    CVeskZipApp* app = GetVeskZipApp();
    if (app && !m_strAppDataFolder.IsEmpty()) {
        app->m_strArchiveQuickAccessFolder =
            m_strAppDataFolder + L"/Vesk Systems/Vesk-ZIP Archiver/ArchiveBrowserQuickAccess/Quick Access";
        ReadQuickAccessLinks(app->m_strArchiveQuickAccessFolder, app->m_mapArchiveQuickAccess,
                             app->m_nArchiveQuickAccessFiles, app->m_nArchiveQuickAccessFolders);
    }
    if (app && !m_strAppDataFolder.IsEmpty()) {
        // The file browser's Quick Access: links in its link folder, each to its target.
        app->m_strFileQuickAccessFolder =
            m_strAppDataFolder + L"/Vesk Systems/Vesk-ZIP Archiver/FileBrowserQuickAccess/Quick Access";
        app->m_mapFileQuickAccess.clear();
        app->m_nFileQuickAccessFiles = app->m_nFileQuickAccessFolders = 0;
        std::vector<FOLDERITEM> links;
        ListFolder(app->m_strFileQuickAccessFolder, links);
        for (const FOLDERITEM& link : links) {
            if (!link.bIsLink)
                continue;
            CString linkPath = JoinPath(app->m_strFileQuickAccessFolder, link.strName);
            CString target = ReadLinkTarget(linkPath);
            if (target.IsEmpty() || !CVeskZipApp::AddQuickAccessLink(app->m_mapFileQuickAccess, linkPath, target))
                continue;
            if (link.bIsRegular)
                ++app->m_nFileQuickAccessFiles;
            else if (!link.bIsOther)
                ++app->m_nFileQuickAccessFolders;
        }
    }
    m_nFolderIconIndex = CFileIconList::Get().GetFolderIcon(false);
    if (CVeskArchiveTree* tree = GetArchiveTree()) {
        // The type lists are copied once: a change in the options takes effect at the next start.
        tree->GetFormats().SetOptions(m_arrEnabledArchiveTypes, m_arrCustomArchives);
        tree->InitTree();
        m_pArchiveView->m_wndDock->FillDriveList();
    }
    if (CVeskFileTree* tree = GetFileTree()) {
        tree->InitTree();
        m_pFileView->m_wndDock->FillDriveList();
        if (CVeskArchiveTree* archiveTree = GetArchiveTree())
            m_pFileView->m_wndDock->m_fnArchiveSelectPath = [archiveTree](const CString& path) {
                return archiveTree->SelectPath(path);
            };
    }
    WatchVolumes();
}

void CMainFrame::WatchVolumes()
{
    if (m_pVolumeMonitor)
        return;
    GVolumeMonitor* monitor = g_volume_monitor_get();
    if (!monitor)
        return;
    g_signal_connect(monitor, "mount-added", G_CALLBACK(OnMountAdded), this);
    g_signal_connect(monitor, "mount-removed", G_CALLBACK(OnMountRemoved), this);
    m_pVolumeMonitor = monitor;
}

void CMainFrame::UnwatchVolumes()
{
    if (!m_pVolumeMonitor)
        return;
    auto* monitor = static_cast<GVolumeMonitor*>(m_pVolumeMonitor);
    g_signal_handlers_disconnect_by_data(monitor, this);
    g_object_unref(monitor);
    m_pVolumeMonitor = nullptr;
}

void CMainFrame::OnDeviceChange(bool bArrival, const CString& root)
{
    if (CVeskArchiveTree* archiveTree = GetArchiveTree()) {
        if (bArrival)
            archiveTree->RefreshDriveItems();
        else if (!root.IsEmpty())
            archiveTree->RemoveDriveItem(root);
        m_pArchiveView->m_wndDock->FillDriveList();
    }
    CVeskFileTree* tree = GetFileTree();
    if (!tree)
        return;
    if (bArrival)
        tree->RefreshDriveItems();
    else if (!root.IsEmpty())
        tree->RemoveDriveItem(root);
    m_pFileView->m_wndDock->FillDriveList();
}
