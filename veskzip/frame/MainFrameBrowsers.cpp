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

namespace {

// Connects the two browser trees with the frame and keeps their drive lists in step with the
// mounted volumes. InitBrowsers fills both trees and ends by starting the watch. From then on the
// monitor's signals reach OnDeviceChange through two plain functions, which get the frame as their
// user data. UnwatchVolumes must run before the frame is destroyed, as the signals carry a bare
// pointer to it.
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
    // The root stays empty for a mount without a local path; OnDeviceChange then removes no drive
    // item.
    return root;
}

void OnMountAdded(GVolumeMonitor*, GMount*, gpointer frame)
{
    // An arrival needs no root, since the trees reread their drives as a whole.
    static_cast<CMainFrame*>(frame)->OnDeviceChange(true, CString());
}

void OnMountRemoved(GVolumeMonitor*, GMount* mount, gpointer frame)
{
    static_cast<CMainFrame*>(frame)->OnDeviceChange(false, GetMountRoot(mount));
}

} // namespace

CVeskFileTree* CMainFrame::GetFileTree() const
{
    // Each link of the chain may be null, and callers take a null tree as "this browser is not
    // there".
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

void CMainFrame::InitBrowsers()
{
    // This index must be known before an archive bookmark is added: WriteArchiveBookmark tells
    // folder entries by it.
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
        // The file dock can select in the archive tree only if that tree exists. The lambda keeps
        // a bare pointer, so the tree must outlive its use.
        if (CVeskArchiveTree* archiveTree = GetArchiveTree())
            m_pFileView->m_wndDock->m_fnArchiveSelectPath = [archiveTree](const CString& path) {
                return archiveTree->SelectPath(path);
            };
    }
    WatchVolumes();
}

void CMainFrame::WatchVolumes()
{
    // A second call changes nothing, so each signal stays connected once.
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
    // The handlers go before the reference is given up: the monitor is shared and can live on, and
    // a later mount would otherwise call into this frame. The match is by the same user data,
    // this, that WatchVolumes passed.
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
    // The dock's list is filled after the tree has changed, and also when an empty root left the
    // tree as it was.
    m_pFileView->m_wndDock->FillDriveList();
}
