/*
 * Shows a store's folders and bookmarks as a tree that is read from disk one level at a time.
 * Below the root, an unopened folder holds at most a placeholder, an item without data; opening it
 * reads the real children and collapsing throws them away. The records live in m_mapRecords, keyed
 * by m_strFile, and outlast the items that point at them. Item ids die with each refresh, so after
 * a change on disk the code finds its place by path: MendAfterMoveOut corrects where something
 * left, RevealPath opens where it arrived. m_hDropTarget carries the target from a drag or a move
 * to RevealPath.
 */
#include "veskzip/bookmarks/VeskBookmarksTree.h"

#include "platform/FileSystem.h"
#include "veskzip/bookmarks/VeskBookmarksList.h"
#include "veskzip/browsers/FileIconList.h"

#include <wx/textctrl.h>
#include <wx/utils.h>

using namespace bookmarks;

namespace {

// The record behind an item; the tree keeps the records, the item only points.
class CItemData : public wxTreeItemData
{
public:
    explicit CItemData(CBookmarkItem* record) : m_pRecord(record) {}
    // Not owned: the control deletes this object with its item, but the record stays in the map
    // until ClearItems.
    CBookmarkItem* m_pRecord;
};

// The icon of a record by its store's rule; -1 when the target has none.
int RecordIcon(const CBookmarkItem& record, int nKind, bool bOpen)
{
    CFileIconList& icons = CFileIconList::Get();
    if (!record.m_bBookmark)
        return icons.GetFolderIcon(bOpen);
    if (nKind == kArchiveStore && record.m_nIconKind == 1)
        return icons.GetFolderIcon(bOpen);
    if (nKind == kArchiveStore && record.m_nIconKind == 2) {
        const CString name = GetFileNamePart(record.m_strPath);
        const int dot = name.ReverseFind(L'.');
        // Asks for the icon by extension, with backup.zip becoming file.zip. AnythingAt is not
        // consulted on this path, so a missing target does not by itself hide the bookmark.
        return icons.GetFileIcon(L"file" + (dot < 0 ? CString() : name.Mid(dot)));
    }
    // A target that is not on disk has no icon.
    if (!AnythingAt(record.m_strPath))
        return -1;
    return icons.GetPathIcon(record.m_strPath);
}

} // namespace

CVeskBookmarksTree::CVeskBookmarksTree(wxWindow* parent, wxWindowID id)
    : wxTreeCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_EDIT_LABELS | wxTR_SINGLE | wxBORDER_THEME)
{
    Init();
}

CVeskBookmarksTree::~CVeskBookmarksTree()
{
    // The timer sends its events to this window, so it has to be silent before the window goes.
    m_hoverTimer.Stop();
    // The shared icon list is only borrowed.
    SetImageList(nullptr);
}

void CVeskBookmarksTree::Init()
{
    m_pTree = this;
    SetImageList(CFileIconList::Get().GetImageList());
    m_hoverTimer.SetOwner(this, kHoverTimerId);
    Bind(wxEVT_TREE_ITEM_EXPANDING, &CVeskBookmarksTree::OnItemExpanding, this);
    Bind(wxEVT_TREE_ITEM_EXPANDED, &CVeskBookmarksTree::OnItemExpanded, this);
    Bind(wxEVT_TREE_ITEM_COLLAPSED, &CVeskBookmarksTree::OnItemCollapsed, this);
    Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, &CVeskBookmarksTree::OnBeginLabelEdit, this);
    Bind(wxEVT_TREE_END_LABEL_EDIT, &CVeskBookmarksTree::OnEndLabelEdit, this);
    Bind(wxEVT_TREE_BEGIN_DRAG, &CVeskBookmarksTree::OnBeginDrag, this);
    Bind(wxEVT_TREE_END_DRAG, &CVeskBookmarksTree::OnEndDrag, this);
    // Bound for the life of the tree, unlike the list's handler; OnMotion passes the event on and
    // stops there unless a drag is running.
    Bind(wxEVT_MOTION, &CVeskBookmarksTree::OnMotion, this);
    Bind(wxEVT_TIMER, &CVeskBookmarksTree::OnHoverTimer, this, kHoverTimerId);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CVeskBookmarksTree::OnCaptureLost, this);
}

CBookmarkItem* CVeskBookmarksTree::Register(std::unique_ptr<CBookmarkItem> record)
{
    // A path seen before keeps its record object and takes over the new contents, so items already
    // pointing at it stay valid. The incoming record is then freed, and callers must go on with
    // the returned pointer.
    auto& slot = m_mapRecords[record->m_strFile.GetString()];
    if (!slot)
        slot = std::move(record);
    else
        *slot = *record;
    return slot.get();
}

void CVeskBookmarksTree::ClearItems()
{
    // Items first, because their data points into the map.
    DeleteAllItems();
    m_mapRecords.clear();
}

bool CVeskBookmarksTree::FillRoot(const CString& root)
{
    // Only the items go. Records from an earlier fill stay in the map, and Register reuses them
    // when the same path turns up.
    DeleteAllItems();
    if (m_nKind != kArchiveStore && m_nKind != kFileStore)
        return false;
    m_bShowBookmarks = true;
    m_strRoot = root;
    auto record = std::make_unique<CBookmarkItem>();
    // The root record gets no title; InsertBookmarkItem labels a parentless item with the last
    // part of its path.
    record->m_strPath = record->m_strFile = root;
    const wxTreeItemId item = InsertBookmarkItem(wxTreeItemId(), Register(std::move(record)));
    if (!item.IsOk())
        return false;
    FillFolder(item, root);
    SelectItem(item);
    return true;
}

void CVeskBookmarksTree::FillFolder(const wxTreeItemId& item, const CString& folder)
{
    // This only appends, so a caller that refills an item must delete its children first or they
    // appear twice.
    std::vector<std::unique_ptr<CBookmarkItem>> folders, files;
    ListStoreFolder(folder, m_nKind, true, m_bShowBookmarks, folders, files);
    wxBusyCursor wait;
    Freeze();
    for (auto& record : folders) {
        // Copied because the record is moved away on the next line.
        const CString path = record->m_strFile;
        const wxTreeItemId child = InsertBookmarkItem(item, Register(std::move(record)));
        // The sub-folder is not listed yet. A placeholder child gives it an expand button, and the
        // real children are read when it opens.
        if (child.IsOk() && FolderHasChildren(path, m_bShowBookmarks))
            AddPlaceholder(child);
    }
    for (auto& record : files)
        InsertBookmarkItem(item, Register(std::move(record)));
    Thaw();
}

wxTreeItemId CVeskBookmarksTree::InsertBookmarkItem(const wxTreeItemId& parent, CBookmarkItem* record)
{
    const int image = RecordIcon(*record, m_nKind, false);
    // A bookmark whose target has no icon (not on disk) is not shown.
    if (image < 0)
        return wxTreeItemId();
    // The open icon is used while the item is selected, and for folders also while they are
    // expanded.
    const int open = RecordIcon(*record, m_nKind, true);
    const wxString text = parent.IsOk() ? wxString(record->m_strTitle.GetString())
                                        : wxString(GetFileNamePart(record->m_strFile).GetString());
    wxTreeItemId item = parent.IsOk() ? AppendItem(parent, text, image, open, new CItemData(record))
                                      : AddRoot(text, image, open, new CItemData(record));
    if (!record->m_bBookmark)
        SetItemImage(item, open, wxTreeItemIcon_Expanded);
    return item;
}

CBookmarkItem* CVeskBookmarksTree::GetRecord(const wxTreeItemId& item) const
{
    if (!item.IsOk())
        return nullptr;
    // The cast holds because items here carry either a CItemData or nothing. A placeholder has
    // none and gives null.
    auto* data = static_cast<CItemData*>(GetItemData(item));
    return data ? data->m_pRecord : nullptr;
}

CString CVeskBookmarksTree::GetItemPath(const wxTreeItemId& item) const
{
    const CBookmarkItem* record = GetRecord(item);
    // An invalid item and a placeholder both give an empty path, which callers test before they
    // touch the disk.
    return record ? record->m_strFile : CString();
}

void CVeskBookmarksTree::AddPlaceholder(const wxTreeItemId& item)
{
    // Leaving out the item data is what marks it as a placeholder for IsPlaceholder.
    AppendItem(item, wxString());
}

bool CVeskBookmarksTree::IsPlaceholder(const wxTreeItemId& item) const
{
    return item.IsOk() && !GetItemData(item);
}

void CVeskBookmarksTree::RefreshItem(const wxTreeItemId& item)
{
    Freeze();
    // The ids of everything below item die here, while item itself survives. Hold paths, not child
    // items, across this call.
    DeleteChildren(item);
    Thaw();
    FillFolder(item, GetItemPath(item));
}

void CVeskBookmarksTree::ExpandAfresh(const wxTreeItemId& item)
{
    // Either way the item ends with children just read from disk: an open one is refreshed in
    // place, a closed one is expanded and OnItemExpanded does the reading.
    if (IsExpanded(item)) {
        RefreshItem(item);
        return;
    }
    // Expand does nothing on an item without children, so an empty-looking folder gets a
    // placeholder first and its new content can be found.
    if (!ItemHasChildren(item))
        AddPlaceholder(item);
    Expand(item);
}

void CVeskBookmarksTree::OnItemExpanding(wxTreeEvent& event)
{
    event.Skip();
}

void CVeskBookmarksTree::OnItemExpanded(wxTreeEvent& event)
{
    const wxTreeItemId item = event.GetItem();
    // Replaces the placeholder, or children left from an earlier read, with what is on disk now.
    if (item.IsOk() && GetRecord(item))
        RefreshItem(item);
}

void CVeskBookmarksTree::OnItemCollapsed(wxTreeEvent& event)
{
    const wxTreeItemId item = event.GetItem();
    // The selection inside the collapsed branch moves up to its folder.
    for (wxTreeItemId selected = GetSelection(); selected.IsOk(); selected = GetItemParent(selected)) {
        // Climbing from the selection reaches item only when the selection lies in this branch. It
        // has to move before the children are deleted, or the selected item would vanish.
        if (selected == item) {
            if (GetSelection() != item)
                SelectItem(item);
            break;
        }
    }
    Freeze();
    // The next opening reads the folder again, and the placeholder keeps the button until then.
    DeleteChildren(item);
    AddPlaceholder(item);
    Thaw();
}

wxTreeItemId CVeskBookmarksTree::ChildOnPath(const wxTreeItemId& parent, const CString& path, bool bExact) const
{
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(parent, cookie); child.IsOk(); child = GetNextChild(parent, cookie)) {
        const CString childPath = GetItemPath(child);
        // The exact form wants the child itself, the other one the child to go down through. Under
        // store, the path store/a/b gives store/a without bExact and nothing with it. Placeholders
        // have an empty path and are skipped.
        if (!childPath.IsEmpty() && (bExact ? childPath == path : IsSameOrInside(path, childPath)))
            return child;
    }
    return wxTreeItemId();
}

wxTreeItemId CVeskBookmarksTree::FindItemByPath(const CString& path) const
{
    wxTreeItemId item = GetRootItem();
    if (!item.IsOk() || !IsSameOrInside(path, m_strRoot))
        return wxTreeItemId();
    // Walks open folders only and never expands one. When the path is not shown, the deepest item
    // on the way comes back: with store/a collapsed, store/a/b gives store/a. A caller that needs
    // the exact item must compare its path.
    while (GetItemPath(item) != path) {
        if (!IsExpanded(item))
            return item;
        const wxTreeItemId next = ChildOnPath(item, path, false);
        if (!next.IsOk())
            return item;
        item = next;
    }
    return item;
}

bool CVeskBookmarksTree::SelectPath(const CString& path)
{
    wxTreeItemId item = GetRootItem();
    if (!item.IsOk() || !IsSameOrInside(path, m_strRoot))
        return false;
    // Unlike FindItemByPath, this opens and re-reads each level on the way. Each step goes to a
    // child, so the loop ends at the path or where a level is missing; then it returns false and
    // leaves the opened levels open.
    while (GetItemPath(item) != path) {
        ExpandAfresh(item);
        const wxTreeItemId next = ChildOnPath(item, path, false);
        if (!next.IsOk())
            return false;
        item = next;
    }
    SelectItem(item);
    EnsureVisible(item);
    return true;
}

wxTreeItemId CVeskBookmarksTree::InsertFolderItem(const wxTreeItemId& parent, const CString& path)
{
    if (!parent.IsOk())
        return wxTreeItemId();
    // An open parent takes the new item at its end without another read. A closed one is expanded,
    // which lists the disk, so the folder must exist there by now to be found.
    if (ItemHasChildren(parent) && IsExpanded(parent)) {
        auto record = std::make_unique<CBookmarkItem>();
        record->m_strPath = record->m_strFile = path;
        record->m_strTitle = GetFileNamePart(path);
        return InsertBookmarkItem(parent, Register(std::move(record)));
    }
    ExpandAfresh(parent);
    return ChildOnPath(parent, path, true);
}

void CVeskBookmarksTree::DeleteItemAndMendParent(const wxTreeItemId& item)
{
    wxBusyCursor wait;
    Freeze();
    // Taken before Delete, after which the item can no longer be asked.
    const wxTreeItemId parent = GetItemParent(item);
    Delete(item);
    // Only direct children are counted. With the last one gone the parent should not offer to
    // expand.
    if (parent.IsOk() && GetChildrenCount(parent, false) == 0)
        SetItemHasChildren(parent, false);
    Thaw();
}

bool CVeskBookmarksTree::DeleteBookmarkItem(const wxTreeItemId& item)
{
    const CBookmarkItem* record = GetRecord(item);
    if (!record || !DeleteBookmarkFile(*record, m_nKind))
        return false;
    DeleteItemAndMendParent(item);
    return true;
}

bool CVeskBookmarksTree::DeleteFolderItem(const wxTreeItemId& item)
{
    const CString folder = GetItemPath(item);
    // An empty path means a placeholder or an invalid item, and it must not reach the delete on
    // disk.
    if (folder.IsEmpty() || !DeleteStoreFolder(folder, m_nKind, m_bShowBookmarks))
        return false;
    DeleteItemAndMendParent(item);
    return true;
}

bool CVeskBookmarksTree::CreateNewFolder(const wxTreeItemId& parent)
{
    const CString folder = GetItemPath(parent);
    CString made;
    if (folder.IsEmpty() || !MakeNewFolder(folder, made))
        return false;
    // The parent is read afresh, the new folder with it.
    ExpandAfresh(parent);
    const wxTreeItemId child = ChildOnPath(parent, made, true);
    // The folder is on disk by now; false says only that its item was not found.
    if (!child.IsOk())
        return false;
    m_nEditMode = 1;
    SelectItem(child);
    EditLabel(child);
    return true;
}

void CVeskBookmarksTree::StartRename(const wxTreeItemId& item)
{
    if (!item.IsOk() || item == GetRootItem())
        return;
    // The disk says whether this is a folder, 1, or a bookmark, 2; the record is not asked.
    m_nEditMode = IsFolderPath(GetItemPath(item)) ? 1 : 2;
    EditLabel(item);
}

void CVeskBookmarksTree::OnBeginLabelEdit(wxTreeEvent& event)
{
    // The root stands for the store itself and a placeholder for nothing on disk, so neither takes
    // a new name.
    if (event.GetItem() == GetRootItem() || IsPlaceholder(event.GetItem())) {
        event.Veto();
        return;
    }
    CallAfter([this] {
        if (wxTextCtrl* edit = GetEditControl())
            edit->SetMaxLength(260);
    });
}

void CVeskBookmarksTree::Rekey(CBookmarkItem* record, const CString& newPath)
{
    // The old key has to be read before m_strFile changes. Extracting the map node lets the key
    // change without copying the record.
    auto node = m_mapRecords.extract(record->m_strFile.GetString());
    record->m_strFile = newPath;
    if (!node.empty()) {
        node.key() = newPath.GetString();
        m_mapRecords.insert(std::move(node));
    }
}

bool CVeskBookmarksTree::RenameFolder(const wxTreeItemId& item, const CString& name)
{
    CBookmarkItem* record = GetRecord(item);
    CString newPath;
    if (!record || !RenameStoreFolder(record->m_strFile, name, newPath))
        return false;
    Rekey(record, newPath);
    // A folder's two paths are the same. RenameBookmark leaves m_strPath alone, since there it is
    // the bookmark's target.
    record->m_strPath = newPath;
    record->m_strTitle = name;
    // The records below it name the old path: the branch is read afresh.
    if (IsExpanded(item))
        CallAfter([this, item] { RefreshItem(item); });
    return true;
}

bool CVeskBookmarksTree::RenameBookmark(const wxTreeItemId& item, const CString& name, bool& bNoRetry)
{
    CBookmarkItem* record = GetRecord(item);
    CString newPath;
    if (!record || !RenameBookmarkFile(record->m_strFile, name, bNoRetry, newPath))
        return false;
    Rekey(record, newPath);
    record->m_strTitle = name;
    return true;
}

void CVeskBookmarksTree::OnEndLabelEdit(wxTreeEvent& event)
{
    const wxTreeItemId item = event.GetItem();
    if (event.IsEditCancelled() || event.GetLabel().IsEmpty())
        return;
    const CString name(event.GetLabel().ToStdWstring().c_str());
    bool bNoRetry = false;
    // The item still has its old path at this point. Only a bookmark's rename can set bNoRetry, so
    // a refused folder name always opens the edit again.
    const bool bDone = IsFolderPath(GetItemPath(item)) ? RenameFolder(item, name) : RenameBookmark(item, name, bNoRetry);
    if (bDone)
        return;
    event.Veto();
    if (!bNoRetry)
        CallAfter([this, item] {
            if (item.IsOk() && GetRecord(item))
                EditLabel(item);
        });
}

bool CVeskBookmarksTree::MoveBookmarkFile(const CString& source, const CString& targetFolder)
{
    const CBookmarkMover::RESULT result = m_mover.MoveBookmarkFile(source, targetFolder);
    // RevealPath starts at m_hDropTarget, or at the root when that is empty, so callers set it to
    // the target folder's item beforehand.
    if (result == CBookmarkMover::Moved)
        RevealPath(JoinPath(targetFolder, GetFileNamePart(source)));
    return result == CBookmarkMover::Moved || result == CBookmarkMover::Declined;
}

bool CVeskBookmarksTree::MoveFolderContents(const CString& source, const CString& destination)
{
    // Works on the disk alone; the items are left for the caller to bring up to date.
    return m_mover.MoveFolderContents(source, destination);
}

bool CVeskBookmarksTree::RemoveEmptyFolders(const CString& folder, bool bDeleteFiles)
{
    return CBookmarkMover::RemoveEmptyFolders(folder, bDeleteFiles);
}

bool CVeskBookmarksTree::IsValidDropTarget(const CString& source, const wxTreeItemId& target) const
{
    const CString folder = GetItemPath(target);
    if (folder.IsEmpty() || !IsFolderPath(folder) || GetFileStatus(folder).bIsLink)
        return false;
    // Refuses a move that would change nothing or put a folder inside itself. store/a/x cannot go
    // to store/a, where it already is, nor store/a to store/a/b, but store/a/x can go to store.
    return folder != GetParentPath(source) && !IsSameOrInside(folder, source);
}

bool CVeskBookmarksTree::MoveItem(const wxTreeItemId& source, const wxTreeItemId& target)
{
    // Both paths are taken now, because the refreshes below can destroy the source item.
    const CString from = GetItemPath(source);
    const CString targetFolder = GetItemPath(target);
    if (from.IsEmpty() || from == m_strRoot || !IsValidDropTarget(from, target))
        return false;
    m_mover.Reset();
    m_hDropTarget = target;
    bool bMoved = false;
    // A link to a folder takes the other branch and is moved as a single entry, like a bookmark,
    // and not by its contents.
    if (IsFolderPath(from) && !GetFileStatus(from).bIsLink) {
        bMoved = m_mover.MoveFolder(from, targetFolder);
        // What moved shows under the target even when the merge stopped.
        RevealPath(JoinPath(targetFolder, GetFileNamePart(from)));
    } else {
        bMoved = MoveBookmarkFile(from, targetFolder);
    }
    // Runs whatever the outcome. It looks the source up by path, since RevealPath may have
    // replaced the items of that branch.
    MendAfterMoveOut(from);
    return bMoved;
}

void CVeskBookmarksTree::MendAfterMoveOut(const CString& source)
{
    const wxTreeItemId item = FindItemByPath(source);
    if (!item.IsOk())
        return;
    // The source's own item is still shown. It goes when nothing is left on disk; after a move
    // that stopped halfway it stays, and is re-read if open.
    if (GetItemPath(item) == source) {
        if (!AnythingAt(source))
            DeleteItemAndMendParent(item);
        else if (IsExpanded(item))
            RefreshItem(item);
        return;
    }
    // Here item is the nearest ancestor shown. An open one is listed again; a closed one is only
    // checked for content, as its children are read on opening anyway.
    if (IsExpanded(item))
        RefreshItem(item);
    else if (!FolderHasChildren(GetItemPath(item), m_bShowBookmarks))
        SetItemHasChildren(item, false);
}

void CVeskBookmarksTree::RevealPath(CString path)
{
    wxTreeItemId item = m_hDropTarget.IsOk() ? m_hDropTarget : GetRootItem();
    if (!item.IsOk() || GetItemPath(item).IsEmpty())
        return;
    Freeze();
    // For the target store/b and the path store/b/c/x, b is re-read, then c is opened and x is
    // selected. The start item must be on the way to path, or no child matches and the search ends
    // at once.
    ExpandAfresh(item);
    Thaw();
    while (GetItemPath(item) != path) {
        const wxTreeItemId next = ChildOnPath(item, path, false);
        // The levels opened so far stay open and the selection is not moved.
        if (!next.IsOk())
            return;
        item = next;
        // The last item is selected but not opened.
        if (GetItemPath(item) != path)
            ExpandAfresh(item);
    }
    SelectItem(item);
    EnsureVisible(item);
}

// ---- drag inside the tree --------------------------------------------------

int CVeskBookmarksTree::LineHeight() const
{
    wxRect rect;
    const wxTreeItemId root = GetRootItem();
    return root.IsOk() && GetBoundingRect(root, rect) ? rect.height : 0;
}

void CVeskBookmarksTree::OnBeginDrag(wxTreeEvent& event)
{
    const wxTreeItemId item = event.GetItem();
    const CString path = GetItemPath(item);
    // Returning without Allow leaves the drag refused, as it is by default for this event. The
    // root, placeholders and items whose file has gone cannot be dragged.
    if (path.IsEmpty() || path == m_strRoot || !AnythingAt(path))
        return;
    m_hDragItem = item;
    SelectItem(item);
    // OnEndDrag uses the target found by the last motion, so one left from an earlier move must
    // not survive into this drag.
    m_hDropTarget = wxTreeItemId();
    m_hHoverItem = wxTreeItemId();
    m_bDragging = true;
    wxImageList* images = GetImageList();
    const int image = GetItemImage(item);
    const wxBitmap small = images && image >= 0 && image < images->GetImageCount() ? images->GetBitmap(image)
                                                                                   : wxBitmap();
    if (const CBookmarkItem* record = GetRecord(item))
        m_dragImage.Begin(this, CreateBookmarkDragImage(this, *record, m_nKind, small, GetItemText(item)));
    m_dragImage.Move(ClientToScreen(event.GetPoint()));
    // The generic tree runs the drag with the mouse captured and reports the release.
    event.Allow();
}

void CVeskBookmarksTree::OnMotion(wxMouseEvent& event)
{
    // The generic tree needs these motions too, to run its own side of the drag.
    event.Skip();
    if (!m_bDragging)
        return;
    const wxPoint point = event.GetPosition();
    // The edges the border takes do not count as inside.
    wxRect inside(wxPoint(0, 0), GetSize());
    inside.x += 1;
    inside.width -= 1;
    inside.y += 1;
    inside.height -= 2;
    // inside is measured from the window's outer corner while point counts from the client area
    // within the border, so the point goes through screen coordinates first.
    if (!inside.Contains(ClientToScreen(point) - GetScreenPosition())) {
        m_dragImage.Hide();
        // With no target, a release out here moves nothing and OnHoverTimer opens nothing.
        m_hDropTarget = wxTreeItemId();
        SetCursor(wxCursor(wxCURSOR_NO_ENTRY));
        return;
    }
    m_dragImage.Move(ClientToScreen(point));
    // Scrolling first lets the hit test see the item that is under the mouse afterwards.
    ScrollAtEdges(this, point, 15, LineHeight());
    int flags = 0;
    const wxTreeItemId item = HitTest(point, flags);
    const bool bValid = item.IsOk() && IsValidDropTarget(GetItemPath(m_hDragItem), item);
    m_hDropTarget = bValid ? item : wxTreeItemId();
    SetCursor(wxCursor(bValid ? wxCURSOR_HAND : wxCURSOR_NO_ENTRY));
    // The wait begins anew only on another item. The timer repeats, and once the folder is open
    // the checks in OnHoverTimer make further ticks do nothing.
    if (item != m_hHoverItem) {
        m_hHoverItem = item;
        m_hoverTimer.Start(kHoverMilliseconds);
    }
}

void CVeskBookmarksTree::OnHoverTimer(wxTimerEvent&)
{
    // Resting over a collapsed folder during a drag opens it.
    if (m_hHoverItem.IsOk() && m_hHoverItem == m_hDropTarget && ItemHasChildren(m_hHoverItem) &&
        !IsExpanded(m_hHoverItem))
        Expand(m_hHoverItem);
}

void CVeskBookmarksTree::EndDragImage()
{
    // m_hDropTarget is left as it is, because OnEndDrag still needs it after this call.
    m_hoverTimer.Stop();
    m_bDragging = false;
    m_dragImage.End();
    SetCursor(wxNullCursor);
    m_hHoverItem = wxTreeItemId();
}

void CVeskBookmarksTree::OnEndDrag(wxTreeEvent&)
{
    // Saved first, since EndDragImage clears the flag.
    const bool bDragging = m_bDragging;
    EndDragImage();
    // The target the last move over the tree found; none outside it.
    const wxTreeItemId target = m_hDropTarget;
    // Tested again because the disk may have changed since the last motion.
    if (bDragging && target.IsOk() && m_hDragItem.IsOk() && IsValidDropTarget(GetItemPath(m_hDragItem), target))
        MoveItem(m_hDragItem, target);
}

void CVeskBookmarksTree::OnCaptureLost(wxMouseCaptureLostEvent& event)
{
    event.Skip();
    if (m_bDragging) {
        EndDragImage();
        // Clearing the target along with the flag keeps an end-of-drag event that still arrives
        // from moving anything.
        m_hDropTarget = wxTreeItemId();
    }
}
