// Moving a browser tree's selection to a path and relisting it after writes.
#include "veskzip/browsers/VeskDragDropTree.h"

#include "platform/FileSystem.h"
#include "veskzip/app/LinkedFolders.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/frame/MainFrame.h"

#include <optional>
#include <wx/utils.h>

// Paths are compared as text here, so "/a/b//" has to become "/a/b" first. The length test keeps a
// lone "/" and lets an empty path through unchanged.
CString CVeskDragDropTree::TrimTrailingSlashes(CString path)
{
    while (path.GetLength() > 1 && path[path.GetLength() - 1] == L'/')
        path.Delete(path.GetLength() - 1);
    return path;
}

// Puts the part of path after base into below: "/a/b/c" with base "/a" gives "b/c", and a path
// equal to base gives an empty string. On false, below keeps its old value. The comparison is
// exact, so both paths should come without trailing slashes.
bool CVeskDragDropTree::GetPathBelow(const CString& path, const CString& base, CString& below)
{
    if (base.IsEmpty())
        return false;
    if (path == base) {
        below.Empty();
        return true;
    }
    // The closing slash stops "/data2" from counting as below "/data". The root "/" already ends
    // in one, and a second would make the prefix "//", which no ordinary path starts with.
    CString prefix = base == L"/" ? base : base + L"/";
    if (path.GetLength() <= prefix.GetLength() || path.Left(prefix.GetLength()) != prefix)
        return false;
    below = path.Mid(prefix.GetLength());
    return true;
}

// Runs of slashes and a trailing one yield no empty names: "a//b/" gives "a" and "b", and an empty
// string gives no parts.
std::vector<CString> CVeskDragDropTree::SplitComponents(const CString& below)
{
    std::vector<CString> parts;
    int start = 0;
    while (start <= below.GetLength()) {
        int slash = below.Find(L'/', start);
        int end = slash < 0 ? below.GetLength() : slash;
        if (end > start)
            parts.push_back(below.Mid(start, end - start));
        if (slash < 0)
            break;
        start = slash + 1;
    }
    return parts;
}

// The deepest root wins: with roots "/" and "/media/disk", the path "/media/disk/x" gets the
// second, whatever order they stand in. At equal length the first one found stays.
wxTreeItemId CVeskDragDropTree::FindItemByPath(const CString& path) const
{
    wxTreeItemId root = GetRootItem();
    if (!root.IsOk())
        return wxTreeItemId();
    CString target = TrimTrailingSlashes(path);
    wxTreeItemId best;
    int bestLength = -1;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(root, cookie); child.IsOk(); child = GetNextChild(root, cookie)) {
        const CRootData* data = GetRootData(child);
        if (!data || data->m_nKind == CRootData::kindQuickAccess)
            continue;
        CString below;
        if (GetPathBelow(target, data->m_strRoot, below) && data->m_strRoot.GetLength() > bestLength) {
            best = child;
            bestLength = data->m_strRoot.GetLength();
        }
    }
    // A root whose folder cannot be read (a volume without its medium) finds nothing.
    if (best.IsOk() && !IsFolderPath(GetRootData(best)->m_strRoot))
        return wxTreeItemId();
    return best;
}

// Searches the direct children the tree holds at this moment and lists nothing itself, so the
// parent must have been opened before.
wxTreeItemId CVeskDragDropTree::FindChildByName(const wxTreeItemId& parent, const CString& name) const
{
    wxString text(name.GetString());
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(parent, cookie); child.IsOk(); child = GetNextChild(parent, cookie)) {
        if (GetItemText(child) == text) // names on disk compare exactly
            return child;
    }
    return wxTreeItemId();
}

// Opens a level, looks up the next name there and repeats. With bRelistListed the caller has just
// listed the start item, and levels already expanded go through ExpandItem again; without it they
// stay as they are. An empty rest returns the start item unopened.
wxTreeItemId CVeskDragDropTree::WalkDown(wxTreeItemId item, const CString& rest, bool bRelistListed)
{
    auto open = [this, bRelistListed](const wxTreeItemId& current) {
        Freeze();
        if (bRelistListed && IsExpanded(current))
            ExpandItem(current);
        else if (!IsExpanded(current) && ItemHasChildren(current))
            ReExpandItem(current);
        Thaw();
    };
    wxTreeItemId current = item;
    for (const CString& name : SplitComponents(rest)) {
        if (!bRelistListed)
            open(current);
        wxTreeItemId child = FindChildByName(current, name);
        // Levels opened on the way to the missing name stay open.
        if (!child.IsOk())
            return wxTreeItemId();
        current = child;
        open(current);
    }
    return current;
}

// Works out a start item and the rest of the path below it, then leaves the descent to WalkDown.
// SelectItem is reached only once the whole path was found.
bool CVeskDragDropTree::SelectPath(const CString& path)
{
    CString target = TrimTrailingSlashes(path);
    if (target.IsEmpty())
        return false;
    CMainFrame* frame = GetFrame();
    CVeskZipApp* app = GetVeskZipApp();
    wxTreeItemId start;
    CString rest;
    if (frame && frame->IsArchiveQuickAccessMode()) {
        if (!app || !m_hQuickAccessItem.IsOk())
            return false;
        CString link = TrimTrailingSlashes(CVeskZipApp::FindQuickAccessTarget(GetQuickAccessMap(*app), target));
        if (link.IsEmpty() || !GetPathBelow(target, link, rest))
            return false;
        // The link that stands for the target: the Quick Access child whose
        // path is the target (a link may bear another name than its target).
        Freeze();
        if (!IsExpanded(m_hQuickAccessItem) && ItemHasChildren(m_hQuickAccessItem))
            ReExpandItem(m_hQuickAccessItem);
        Thaw();
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = GetFirstChild(m_hQuickAccessItem, cookie); child.IsOk() && !start.IsOk();
             child = GetNextChild(m_hQuickAccessItem, cookie)) {
            if (GetItemPath(child) == link)
                start = child;
        }
        if (!start.IsOk())
            return false;
    } else {
        // A real path inside a synchronised SugarSync folder shows below the
        // SugarSync root, through its link.
        int prefixLength = 0;
        const CString shown = app ? CLinkedFolders::GetCloudDrivePath(*app, target, prefixLength) : CString();
        const CString sugarSync = L"SugarSync/";
        if (shown.Left(sugarSync.GetLength()) == sugarSync) {
            start = FindChildByName(GetRootItem(), L"SugarSync");
            const CRootData* data = start.IsOk() ? GetRootData(start) : nullptr;
            // If this root is missing or is not a linked one, start becomes invalid and the search
            // by real path takes over, which also sets rest anew.
            if (!data || data->m_nKind != CRootData::kindLinked)
                start = wxTreeItemId();
            rest = shown.Mid(sugarSync.GetLength());
        }
        if (!start.IsOk()) {
            start = FindItemByPath(target);
            if (!start.IsOk() || !GetPathBelow(target, GetRootData(start)->m_strRoot, rest))
                return false;
        }
    }
    wxTreeItemId item = WalkDown(start, rest, false);
    if (!item.IsOk())
        return false;
    SelectItem(item);
    EnsureVisible(item);
    return true;
}

// Lists the anchor anew, then walks down to path. If path does not lie below the anchor or a name
// on the way is missing, no new item is selected.
void CVeskDragDropTree::RelistAndSelect(CString path, bool bBusyCursor)
{
    path = TrimTrailingSlashes(path);
    // Without an item the operation started on, the drive that holds the path anchors the walk.
    wxTreeItemId anchor = m_hTargetItem.IsOk() ? m_hTargetItem : FindItemByPath(path);
    if (!anchor.IsOk())
        return;
    std::optional<wxBusyCursor> wait;
    if (bBusyCursor)
        wait.emplace();
    Freeze();
    // An item without children cannot expand, so a folder that showed none so far needs a
    // placeholder before Expand.
    if (!ItemHasChildren(anchor))
        AppendPlaceholder(anchor);
    if (IsExpanded(anchor))
        ExpandItem(anchor);
    else
        Expand(anchor);
    Thaw();
    CString below;
    wxTreeItemId item;
    if (GetPathBelow(path, GetItemPath(anchor), below))
        item = WalkDown(anchor, below, true);
    if (item.IsOk()) {
        SelectItem(item);
        EnsureVisible(item);
    }
}
