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
    RelistAndSelect(path, true);
    return 0;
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
