// Moving the archive tree's selection to a path and relisting it after an add.
#include "veskzip/archivebrowser/VeskArchiveTree.h"

#include "platform/FileSystem.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/archivebrowser/ArchiveFormats.h"
#include "veskzip/frame/MainFrame.h"

#include <wx/utils.h>

const CQuickAccessMap& CVeskArchiveTree::GetQuickAccessMap(const CVeskZipApp& app) const
{
    return app.m_mapArchiveQuickAccess;
}

wxTreeItemId CVeskArchiveTree::FindChildByName(const wxTreeItemId& parent, const CString& name) const
{
    // Names on disk compare exactly; names inside an archive without regard
    // to case, so an exact match is preferred.
    wxString text(name.GetString());
    wxTreeItemId caseless;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(parent, cookie); child.IsOk(); child = GetNextChild(parent, cookie)) {
        if (GetItemText(child) == text)
            return child;
        if (!caseless.IsOk() && GetItemText(child).CmpNoCase(text) == 0)
            caseless = child;
    }
    if (caseless.IsOk() && GetFormats().FindFormat(GetItemPath(caseless)) &&
        !PathExists(GetItemPath(caseless)))
        return caseless;
    return wxTreeItemId();
}

LRESULT CVeskArchiveTree::OnArchiveTreeUpdate(WPARAM, LPARAM lParam)
{
    CString path = lParam ? CString(reinterpret_cast<const wchar_t*>(lParam)) : CString();
    CMainFrame* frame = GetFrame();
    if (!frame)
        return 0;
    frame->SetLastArchiveTreeUpdatePath(path);
    if (!frame->GetOptions().m_bRefreshArchiveBrowserTreeWithAddingOfEachItem && !frame->IsArchiveTreeRefreshForced())
        return 0;
    // A large add is not spent relisting: at most one relisting per 200 ms
    // (counted from the end of the last), unless a refresh is forced.
    constexpr auto kRelistInterval = std::chrono::milliseconds(200);
    if (!frame->IsArchiveTreeRefreshForced() && (frame->IsArchiveAddRunning() || frame->IsFilePackRunning()) &&
        std::chrono::steady_clock::now() - m_tLastAddRelist < kRelistInterval) {
        m_bAddRelistPending = true;
        return 0;
    }
    m_bAddRelistPending = false;
    RelistAndSelect(path, true);
    m_tLastAddRelist = std::chrono::steady_clock::now();
    return 0;
}

void CVeskArchiveTree::FinishAddReports()
{
    CMainFrame* frame = GetFrame();
    if (!m_bAddRelistPending || !frame)
        return;
    m_bAddRelistPending = false;
    RelistAndSelect(frame->GetLastArchiveTreeUpdatePath(), true);
    m_tLastAddRelist = std::chrono::steady_clock::now();
}

bool CVeskArchiveTree::IsPathExpanded(const CString& path) const
{
    wxTreeItemId item = FindItemByPath(path);
    CString rest;
    if (!item.IsOk() || !GetPathBelow(TrimTrailingSlashes(path), GetRootData(item)->m_strRoot, rest))
        return false;
    for (const CString& name : SplitComponents(rest)) {
        item = FindChildByName(item, name);
        if (!item.IsOk())
            return false;
    }
    return IsExpanded(item);
}
