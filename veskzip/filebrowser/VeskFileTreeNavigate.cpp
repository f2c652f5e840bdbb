// Moving the file tree's selection to a path and refreshing it after writes.
#include "veskzip/filebrowser/VeskFileTree.h"

#include "platform/FileSystem.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzipcore/common/Messages.h"

const CQuickAccessMap& CVeskFileTree::GetQuickAccessMap(const CVeskZipApp& app) const
{
    return app.m_mapFileQuickAccess;
}

// lParam carries a pointer to a wide path string; 0 stands for no path and is handled as an empty
// one.
LRESULT CVeskFileTree::OnUpdateFileTree(WPARAM, LPARAM lParam)
{
    CString path = lParam ? CString(reinterpret_cast<const wchar_t*>(lParam)) : CString();
    CMainFrame* frame = GetFrame();
    if (!frame)
        return 0;
    // The path is stored before the options are tested, so it is remembered even when the
    // relisting below is skipped. Relisting needs either the per-item option or a forced refresh.
    frame->SetLastFileTreeUpdatePath(path);
    if (!frame->GetOptions().m_bRefreshFileBrowserTreeWithAddingOfEachItem && !frame->IsFileTreeRefreshForced())
        return 0;
    RelistAndSelect(path, false);
    return 0;
}

LRESULT CVeskFileTree::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_FILETREE_UPDATE)
        return OnUpdateFileTree(wParam, lParam);
    return CWnd::WindowProc(message, wParam, lParam);
}
