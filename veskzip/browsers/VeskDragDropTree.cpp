/*
 * Keeps a folder tree that is filled only on demand. An item that may have content gets one child
 * with empty text, which gives it an expand button; expanding it calls the derived tree's
 * ExpandItem, and collapsing it drops the children again. Root items carry a CRootData naming
 * their folder, while deeper items have only their text, so a path is the joined texts resolved
 * against the root's data. Drive roots are also paired, by mount path, with CDriveInfo records
 * that hold tree item handles and must stay in step with the tree. The expand and collapse cycle
 * works only after BindSharedHandlers has run.
 */
#include "veskzip/browsers/VeskDragDropTree.h"

#include "platform/FileSystem.h"
#include "veskzip/app/DriveInfo.h"
#include "veskzip/app/VeskZipApp.h"
#include "veskzip/browsers/DriveList.h"
#include "veskzip/browsers/FileIconList.h"
#include "veskzip/frame/MainFrame.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

bool CVeskDragDropTree::CanDragItem(const wxTreeItemId&)
{
    return true;
}

wxTreeItemId CVeskDragDropTree::CopyTreeItem(const wxTreeItemId& item, const wxTreeItemId& parent,
                                             const wxTreeItemId& insertAfter)
{
    if (!item.IsOk() || !parent.IsOk())
        return wxTreeItemId();
    // Without a valid insertAfter the copy goes to the end of parent's children. The children of
    // item are not copied in either case.
    wxTreeItemId copy = insertAfter.IsOk()
                            ? InsertItem(parent, insertAfter, GetItemText(item), GetItemImage(item),
                                         GetItemImage(item, wxTreeItemIcon_Selected))
                            : AppendItem(parent, GetItemText(item), GetItemImage(item),
                                         GetItemImage(item, wxTreeItemIcon_Selected));
    int state = GetItemState(item);
    if (state != wxTREE_ITEMSTATE_NONE)
        SetItemState(copy, state);
    return copy;
}

void CVeskDragDropTree::OnItemExpanding(wxTreeEvent& event)
{
    event.Skip();
}

void CVeskDragDropTree::OnItemCollapsing(wxTreeEvent& event)
{
    wxTreeItemId collapsing = event.GetItem();
    wxTreeItemId selected = GetSelection();
    // The selection moves up before the collapse happens, because OnItemCollapsed then deletes
    // everything below the item, the selected item included.
    if (selected.IsOk() && selected != collapsing) {
        for (wxTreeItemId parent = GetItemParent(selected); parent.IsOk(); parent = GetItemParent(parent)) {
            if (parent == collapsing) {
                SelectItem(collapsing);
                break;
            }
        }
    }
    event.Skip();
}

void CVeskDragDropTree::BindSharedHandlers()
{
    Bind(wxEVT_TREE_ITEM_EXPANDING, &CVeskDragDropTree::OnItemExpanding, this);
    Bind(wxEVT_TREE_ITEM_COLLAPSING, &CVeskDragDropTree::OnItemCollapsing, this);
    Bind(wxEVT_SET_CURSOR, [this](wxSetCursorEvent& event) { event.SetCursor(*wxSTANDARD_CURSOR); });
    Bind(wxEVT_TREE_ITEM_EXPANDED, &CVeskDragDropTree::OnItemExpanded, this);
    Bind(wxEVT_TREE_ITEM_COLLAPSED, &CVeskDragDropTree::OnItemCollapsed, this);
    // A label edit may be waiting to reopen on the deleted item. Clearing the handle here makes
    // the deferred call in ReopenLabelEdit find nothing instead of using a dead item.
    Bind(wxEVT_TREE_DELETE_ITEM, [this](wxTreeEvent& event) {
        if (event.GetItem() == m_hReopenItem)
            m_hReopenItem = wxTreeItemId();
        event.Skip();
    });
}

void CVeskDragDropTree::OnItemExpanded(wxTreeEvent& event)
{
    wxTreeItemId item = event.GetItem();
    // The level below the root item consists of drive, linked and Quick Access roots, which are
    // inserted directly and not listed from a folder.
    if (item.IsOk() && item != GetRootItem())
        ExpandItem(item);
}

void CVeskDragDropTree::OnItemCollapsed(wxTreeEvent& event)
{
    wxTreeItemId item = event.GetItem();
    if (!item.IsOk() || item == GetRootItem())
        return;
    Freeze();
    // The listing is dropped, and the placeholder keeps the expand button, so the next expansion
    // reads the folder again.
    DeleteChildren(item);
    AppendPlaceholder(item);
    Thaw();
}

void CVeskDragDropTree::ReExpandItem(const wxTreeItemId& item)
{
    if (!item.IsOk())
        return;
    if (IsExpanded(item))
        Collapse(item); // forgets the listing
    // wxTreeCtrl does not expand an item without children, so a childless item needs a placeholder
    // before Expand can lead to a listing.
    if (!ItemHasChildren(item))
        AppendPlaceholder(item);
    Expand(item);
}

bool CVeskDragDropTree::IsListedFolder(const FOLDERITEM& item)
{
    // A link with none of the three flags set counts as a folder; only a link marked as a regular
    // file or as something else is left out.
    return item.bIsFolder || (item.bIsLink && !item.bIsRegular && !item.bIsOther);
}

bool CVeskDragDropTree::AnyFolderEntry(const CString& folder,
                                       const std::function<bool(int dfd, const dirent& entry)>& match)
{
    // O_DIRECTORY makes the open fail for anything but a folder. The descriptor is also handed to
    // match, which can look at entries relative to it without building full paths.
    int dfd = ::open(NativePath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return false;
    DIR* dir = ::fdopendir(dfd);
    // fdopendir takes over the descriptor only when it succeeds, so it is closed by hand here.
    // Later closedir closes it too, and match must therefore leave it open.
    if (!dir) {
        ::close(dfd);
        return false;
    }
    bool bFound = false;
    while (!bFound) {
        // A null entry means the end of the folder or a read error; both end the search with
        // false. The entry is valid only until the next readdir, so match must not keep a
        // reference to it.
        struct dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        bFound = match(dfd, *entry);
    }
    ::closedir(dir);
    return bFound;
}

CMainFrame* CVeskDragDropTree::GetFrame() const
{
    // Null when the top-level window is not a CMainFrame, so callers have to check the result.
    return dynamic_cast<CMainFrame*>(wxGetTopLevelParent(const_cast<CVeskDragDropTree*>(this)));
}

const CVeskDragDropTree::CRootData* CVeskDragDropTree::GetRootData(const wxTreeItemId& item) const
{
    return item.IsOk() ? dynamic_cast<const CRootData*>(GetItemData(item)) : nullptr;
}

bool CVeskDragDropTree::IsPlaceholder(const wxTreeItemId& item) const
{
    // The root item and items with root data are ruled out explicitly, so that an empty text on
    // one of them is not taken for a placeholder.
    return item.IsOk() && item != GetRootItem() && GetItemText(item).empty() && !GetRootData(item);
}

wxTreeItemId CVeskDragDropTree::AppendPlaceholder(const wxTreeItemId& item)
{
    return AppendItem(item, wxString(), m_nPlaceholderImage);
}

wxTreeItemId CVeskDragDropTree::InsertDriveRoot(const CString& root, const CString& name, bool bRemovable,
                                                const wxTreeItemId& insertAfter)
{
    int image = CFileIconList::Get().GetDriveIcon(bRemovable);
    // The tree control owns the data from the insertion on and deletes it together with the item.
    auto* data = new CRootData(CRootData::kindDrive, root);
    wxString text(name.GetString());
    if (insertAfter.IsOk())
        return InsertItem(GetRootItem(), insertAfter, text, image, image, data);
    return AppendItem(GetRootItem(), text, image, image, data);
}

void CVeskDragDropTree::AppendQuickAccessRoot(const CString& folder, int folderImage, int folderOpenImage)
{
    m_hQuickAccessItem = AppendItem(GetRootItem(), wxS("Quick Access"), folderImage, folderOpenImage,
                                    new CRootData(CRootData::kindQuickAccess, folder));
}

// AppendQuickAccessRoot must have run before, since the placeholder goes under m_hQuickAccessItem.
// One accepted link is enough to stop the search: it only decides on the expand button, and
// ReExpandItem then triggers the real listing.
void CVeskDragDropTree::ListQuickAccessRoot(const CString& folder,
                                            const std::function<bool(const FOLDERITEM& link, bool bFolder)>& shown)
{
    std::vector<FOLDERITEM> links;
    ListFolder(folder, links);
    for (const FOLDERITEM& link : links) {
        if (shown(link, IsListedFolder(link))) {
            AppendPlaceholder(m_hQuickAccessItem);
            break;
        }
    }
    if (ItemHasChildren(m_hQuickAccessItem))
        ReExpandItem(m_hQuickAccessItem);
}

void CVeskDragDropTree::InsertDriveRoots(const std::vector<DRIVEROOT>& drives,
                                         std::vector<std::unique_ptr<CDriveInfo>>& records)
{
    // Only the records are dropped, not the tree items they point to, so this is meant for a tree
    // that has no drive roots yet.
    records.clear();
    for (const DRIVEROOT& drive : drives) {
        wxTreeItemId item = InsertDriveRoot(drive.strRoot, drive.strName, drive.bRemovable, wxTreeItemId());
        auto record = std::make_unique<CDriveInfo>();
        record->m_strRoot = drive.strRoot;
        record->m_item = item;
        records.push_back(std::move(record));
        if (drive.bRemovable) {
            AppendPlaceholder(item); // the medium is not touched
            continue;
        }
        if (!m_hFirstFixedDrive.IsOk())
            m_hFirstFixedDrive = item;
        // A fixed drive is probed and gets an expand button only when it has something to show,
        // whereas a removable one gets it unconditionally.
        if (HasChildEntries(drive.strRoot))
            AppendPlaceholder(item);
    }
}

void CVeskDragDropTree::InsertLinkedRoots(const std::function<void(int& image, int& openImage)>& images)
{
    CVeskZipApp* app = GetVeskZipApp();
    if (!app || !(app->m_bCloudDrivesEnabled || app->m_bSpecialFoldersEnabled))
        return;
    for (const auto& linked : app->m_arrLinkedFolders) {
        // This path serves only as the existence test: the icon file when the entry has an icon,
        // else the folder itself.
        CString shown = linked->m_bHasIcon ? linked->m_strIconFile : linked->m_strFolder;
        if (!PathExists(shown))
            continue;
        // The link path, when there is one, supplies the item's text and the probe for children,
        // while the root data keeps the folder. With link path "/x/Box" and folder "/y/z" the item
        // reads "Box", but paths below it start with "/y/z".
        CString scanned = linked->m_strLinkPath.IsEmpty() ? linked->m_strFolder : linked->m_strLinkPath;
        int folderImage = -1;
        int folderOpenImage = -1;
        images(folderImage, folderOpenImage);
        wxTreeItemId item = AppendItem(GetRootItem(), wxString(GetFileNamePart(scanned).GetString()), folderImage,
                                       folderOpenImage,
                                       new CRootData(CRootData::kindLinked, linked->m_strFolder, linked.get()));
        if (HasChildEntries(scanned))
            AppendPlaceholder(item);
    }
}

// Adds at most one drive per call and removes none. With records A, C and drives A, B, C, record A
// is moved over, B is inserted after A's item and the loop stops, leaving A, B, C. Records of
// drives that are no longer mounted stay in the list; RemoveDriveRecord takes them out.
void CVeskDragDropTree::RefreshDriveRecords(std::vector<std::unique_ptr<CDriveInfo>>& records, bool bAfterLastRoot)
{
    if (!GetRootItem().IsOk())
        return;
    std::vector<DRIVEROOT> drives;
    if (!GetDriveRoots(drives))
        return;
    std::vector<std::unique_ptr<CDriveInfo>> moved;
    std::vector<std::unique_ptr<CDriveInfo>> rest;
    // Both early returns come before this point, so a failed drive query leaves the records
    // untouched.
    for (auto& record : records)
        rest.push_back(std::move(record));
    records.clear();
    wxTreeItemId lastFound;
    for (const DRIVEROOT& drive : drives) {
        auto it = std::find_if(rest.begin(), rest.end(),
                               [&](const auto& record) { return record->m_strRoot == drive.strRoot; });
        if (it != rest.end()) {
            lastFound = (*it)->m_item;
            moved.push_back(std::move(*it));
            rest.erase(it);
            continue;
        }
        // The first drive without a record: its root goes after the last
        // known drive before it; without one, after the Quick Access root or first.
        wxTreeItemId after = lastFound;
        // Here no known drive precedes the new one and no other record is left, so the loop runs
        // through the root's children and ends on the last of them.
        if (bAfterLastRoot && !after.IsOk() && rest.empty()) {
            wxTreeItemIdValue cookie;
            for (wxTreeItemId child = GetFirstChild(GetRootItem(), cookie); child.IsOk();
                 child = GetNextChild(GetRootItem(), cookie))
                after = child;
        }
        wxTreeItemId item;
        if (after.IsOk())
            item = InsertDriveRoot(drive.strRoot, drive.strName, drive.bRemovable, after);
        else if (m_hQuickAccessItem.IsOk())
            item = InsertDriveRoot(drive.strRoot, drive.strName, drive.bRemovable, m_hQuickAccessItem);
        else
            item = InsertItem(GetRootItem(), 0, wxString(drive.strName.GetString()),
                              CFileIconList::Get().GetDriveIcon(drive.bRemovable), -1,
                              new CRootData(CRootData::kindDrive, drive.strRoot));
        if (drive.bRemovable || HasChildEntries(drive.strRoot))
            AppendPlaceholder(item);
        auto record = std::make_unique<CDriveInfo>();
        record->m_strRoot = drive.strRoot;
        record->m_item = item;
        moved.push_back(std::move(record));
        break;
    }
    // The drives matched so far and the new one come first, in drive order, followed by the
    // records not reached, in their old order.
    for (auto& record : moved)
        records.push_back(std::move(record));
    for (auto& record : rest)
        records.push_back(std::move(record));
}

bool CVeskDragDropTree::RemoveDriveRecord(std::vector<std::unique_ptr<CDriveInfo>>& records, const CString& root)
{
    auto it = std::find_if(records.begin(), records.end(),
                           [&](const auto& record) { return record->m_strRoot == root; });
    if (it == records.end())
        return false;
    // The handle is copied out first because erasing the record destroys it.
    wxTreeItemId item = (*it)->m_item;
    records.erase(it);
    if (item.IsOk()) {
        // The remembered handle is cleared before the item goes, so that it never refers to a
        // deleted item.
        if (item == m_hFirstFixedDrive)
            m_hFirstFixedDrive = wxTreeItemId();
        Delete(item);
    }
    return true;
}

CString CVeskDragDropTree::GetRootPath(const wxTreeItemId& root, const CString& below) const
{
    const CRootData* data = GetRootData(root);
    if (!data)
        return CString();
    CString base = data->m_strRoot;
    CString rest = below;
    CVeskZipApp* app = GetVeskZipApp();
    // With base "/s", below "Docs/a" and a sub-item whose link path is "/s/Docs" and whose folder
    // is "/data/Docs", rest becomes "a" and the result is "/data/Docs/a". The first matching
    // sub-item wins.
    if (data->m_nKind == CRootData::kindLinked && GetItemText(root) == wxS("SugarSync") && app) {
        // Below a SugarSync link, the synchronised folder it leads to.
        CString candidate = JoinPath(base, below);
        for (const auto& sub : app->m_arrSugarSyncItems) {
            if (GetPathBelow(candidate, sub->m_strLinkPath, rest)) {
                base = sub->m_strFolder;
                break;
            }
        }
    } else if (data->m_nKind == CRootData::kindQuickAccess && app && !below.IsEmpty()) {
        ResolveQuickAccess(below, base, rest);
    }
    if (rest.IsEmpty())
        return base;
    // A base of "/" already ends in the separator: "/" and "usr" give "/usr", not "//usr".
    return base == L"/" ? L"/" + rest : base + L"/" + rest;
}

// Collects texts upward until current is a root, whose own text is a display name and is left out.
// For item "a" under "Docs" on a drive root with folder "/mnt/d", below grows from "a" to "Docs/a"
// and the result is "/mnt/d/Docs/a". The item must be valid, as its parent is asked for unchecked.
CString CVeskDragDropTree::BuildItemPath(const wxTreeItemId& item) const
{
    CString below;
    wxTreeItemId current = item;
    for (;;) {
        wxTreeItemId parent = GetItemParent(current);
        if (!parent.IsOk() || parent == GetRootItem())
            break;
        CString text(GetItemText(current).ToStdWstring());
        below = below.IsEmpty() ? text : text + L"/" + below;
        current = parent;
    }
    return TrimTrailingSlashes(GetRootPath(current, below));
}
