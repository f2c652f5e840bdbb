/*
 * Shows one store folder as rows and turns label edits, deletes and mouse drags on those rows into
 * changes on disk. FillBookmarkFolder reads the folder into m_arrItems and stores each record's
 * slot number as its row's item data; GetRecord follows that number back, and the row operations
 * start from it. The disk is changed first, then the records, the rows and the tree are brought in
 * line. A drag runs from OnBeginDrag through TrackDrop to OnDragRelease, which hands the drop to
 * DropOnTreeItem or DropOnRow. m_pTree may be null, and then the list alone is updated.
 */
#include "veskzip/bookmarks/VeskBookmarksList.h"

#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "veskzip/bookmarks/VeskBookmarksTree.h"
#include "veskzip/browsers/FileIconList.h"

#include <algorithm>
#include <wx/textctrl.h>
#include <wx/utils.h>

using namespace bookmarks;

bool CVeskBookmarksList::RemoveFolderTree(const CString& folder)
{
    return DeleteFolderContents(folder);
}

CVeskBookmarksList::CVeskBookmarksList(wxWindow* parent, wxWindowID id)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_EDIT_LABELS | wxBORDER_THEME)
{
    m_pList = this;
    Bind(wxEVT_LIST_BEGIN_LABEL_EDIT, &CVeskBookmarksList::OnBeginLabelEdit, this);
    Bind(wxEVT_LIST_END_LABEL_EDIT, &CVeskBookmarksList::OnEndLabelEdit, this);
    Bind(wxEVT_LIST_BEGIN_DRAG, &CVeskBookmarksList::OnBeginDrag, this);
    // wxWidgets raises an assertion when a window that captured the mouse loses it without
    // handling this event.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CVeskBookmarksList::OnCaptureLost, this);
}

CVeskBookmarksList::~CVeskBookmarksList()
{
    // Closing the window in the middle of a drag would otherwise destroy it while wxWidgets still
    // counts it as the capture holder.
    if (HasCapture())
        ReleaseMouse();
    // The shared icon list is only borrowed.
    SetImageList(nullptr, wxIMAGE_LIST_SMALL);
}

bool CVeskBookmarksList::InitImageList(int nKind)
{
    m_nKind = nKind;
    // Moves have to follow the same store kind as the rows, so the mover is rebuilt with it. Call
    // this before the first fill, because the listing and RowImage both read m_nKind.
    m_mover = CBookmarkMover(nKind);
    SetImageList(CFileIconList::Get().GetImageList(), wxIMAGE_LIST_SMALL);
    return true;
}

void CVeskBookmarksList::ClearItems()
{
    // Rows go before records, so no row is left whose item data points at a record already
    // destroyed.
    DeleteAllItems();
    m_arrItems.clear();
}

CBookmarkItem* CVeskBookmarksList::GetRecord(long row) const
{
    if (row < 0 || row >= GetItemCount())
        return nullptr;
    // The row number is not the slot number. After DeleteItem the rows below move up but keep
    // their item data: with rows 0, 1 and 2, deleting row 1 leaves a new row 1 that carries 2 and
    // still finds the third record. A row out of range gives null, so callers may pass -1.
    const auto index = static_cast<std::size_t>(GetItemData(row));
    return index < m_arrItems.size() ? m_arrItems[index].get() : nullptr;
}

int CVeskBookmarksList::RowImage(const CBookmarkItem& record) const
{
    CFileIconList& icons = CFileIconList::Get();
    if (!record.m_bBookmark || (m_nKind == kArchiveStore && record.m_nIconKind == 1))
        return icons.GetFolderIcon(false);
    if (m_nKind == kArchiveStore && record.m_nIconKind == 2) {
        const CString name = GetFileNamePart(record.m_strPath);
        const int dot = name.ReverseFind(L'.');
        // Only the extension counts here, so a made-up name is enough and AnythingAt is not asked:
        // report.tar.gz becomes file.gz, and a name without a dot becomes plain file.
        return icons.GetFileIcon(L"file" + (dot < 0 ? CString() : name.Mid(dot)));
    }
    // A row whose target is not on disk shows no image.
    return AnythingAt(record.m_strPath) ? icons.GetPathIcon(record.m_strPath) : -1;
}

void CVeskBookmarksList::InsertBookmarkRow(CBookmarkItem* record)
{
    // m_nIndex is both the position to insert at and, as item data, the slot GetRecord reads. The
    // two agree here because the fill numbers the records in the order it inserts them.
    const long row = InsertItem(record->m_nIndex, wxString(record->m_strTitle.GetString()), RowImage(*record));
    // Folder rows leave the second column empty.
    if (record->m_bBookmark)
        SetItem(row, 1, wxString(record->m_strPath.GetString()));
    SetItemData(row, record->m_nIndex);
}

int CVeskBookmarksList::FillBookmarkFolder(const CString& folder)
{
    std::vector<std::unique_ptr<CBookmarkItem>> folders, files;
    // Set before the read, so after a failure GetFolder names the folder that was asked for while
    // the list is empty. folder is used again after ClearItems, so it must not refer to a string
    // inside one of this list's records.
    m_strFolder = folder;
    ClearItems();
    if (!ListStoreFolder(folder, m_nKind, m_bShowFolders, true, folders, files)) {
        // A failed read counts as a fill too, which keeps ShowMoveTarget from trying the same
        // folder a second time.
        ++m_nFills;
        return 0;
    }
    for (auto* group : {&folders, &files}) {
        for (auto& record : *group) {
            // The size before the push is the slot the record is about to take: two folders and
            // three bookmarks get 0 and 1, then 2, 3 and 4.
            record->m_nIndex = static_cast<int>(m_arrItems.size());
            m_arrItems.push_back(std::move(record));
        }
    }
    ++m_nFills;
    wxBusyCursor wait;
    Freeze();
    for (const auto& record : m_arrItems)
        InsertBookmarkRow(record.get());
    Thaw();
    return GetItemCount();
}

// ---- renames ---------------------------------------------------------------

void CVeskBookmarksList::StartRename(long row)
{
    const CBookmarkItem* record = GetRecord(row);
    if (!record)
        return;
    m_nEditMode = record->m_bBookmark ? 2 : 1;
    // Cleared up front, so a cancelled edit does not leave the result of an earlier rename behind.
    m_bRenamed = false;
    EditLabel(row);
}

void CVeskBookmarksList::OnBeginLabelEdit(wxListEvent& event)
{
    if (!GetRecord(event.GetIndex())) {
        event.Veto();
        return;
    }
    // The edit control may not exist yet while this event runs, so its limit is set afterwards, if
    // the edit is still open.
    CallAfter([this] {
        if (wxTextCtrl* edit = GetEditControl())
            edit->SetMaxLength(260);
    });
}

bool CVeskBookmarksList::RenameFolderRow(long row, const CString& text)
{
    CBookmarkItem* record = GetRecord(row);
    CString newPath;
    if (!record || !RenameStoreFolder(record->m_strFile, text, newPath))
        return false;
    // For a folder both paths name the folder itself, so both change. The record is touched only
    // once the disk rename has succeeded.
    record->m_strFile = record->m_strPath = newPath;
    record->m_strTitle = text;
    m_strRenamedPath = newPath;
    return true;
}

bool CVeskBookmarksList::RenameBookmarkRow(long row, const CString& text, bool& bDeclined)
{
    CBookmarkItem* record = GetRecord(row);
    CString newPath;
    if (!record || !RenameBookmarkFile(record->m_strFile, text, bDeclined, newPath))
        return false;
    // Only the bookmark's own file has a new name. m_strPath is what the bookmark points to and
    // stays as it was.
    record->m_strFile = newPath;
    record->m_strTitle = text;
    m_strRenamedPath = newPath;
    return true;
}

void CVeskBookmarksList::OnEndLabelEdit(wxListEvent& event)
{
    const long row = event.GetIndex();
    CBookmarkItem* record = GetRecord(row);
    if (event.IsEditCancelled() || event.GetLabel().IsEmpty() || !record)
        return;
    const CString text(event.GetLabel().ToStdWstring().c_str());
    bool bDeclined = false;
    // The kind of the row decides, whatever opened the edit.
    m_bRenamed = record->m_bBookmark ? RenameBookmarkRow(row, text, bDeclined) : RenameFolderRow(row, text);
    if (m_bRenamed) {
        // The manager carries the rename into the tree.
        CallAfter([this, row] {
            if (m_fnRenamed)
                m_fnRenamed(row);
        });
        return;
    }
    // The veto keeps the old text in the row. The edit then opens again for another name unless
    // bDeclined was set, and it waits for CallAfter because the current edit is still closing.
    event.Veto();
    if (!bDeclined)
        CallAfter([this, row] {
            if (GetRecord(row))
                EditLabel(row);
        });
}

// ---- deletes and new folders -----------------------------------------------

bool CVeskBookmarksList::DeleteBookmarkRow(long row)
{
    const CBookmarkItem* record = GetRecord(row);
    if (!record || !DeleteBookmarkFile(*record, m_nKind))
        return false;
    wxBusyCursor wait;
    // The record stays in m_arrItems until the next fill. Erasing it would shift the slots that
    // the remaining rows hold as item data.
    DeleteItem(row);
    return true;
}

bool CVeskBookmarksList::DeleteFolderRow(long row)
{
    const CBookmarkItem* record = GetRecord(row);
    if (!record || !DeleteStoreFolder(record->m_strFile, m_nKind, true))
        return false;
    wxBusyCursor wait;
    DeleteItem(row);
    return true;
}

bool CVeskBookmarksList::CreateNewFolder(const CString& parent)
{
    CString made;
    if (!MakeNewFolder(parent, made))
        return false;
    m_strNewFolderPath = made;
    // The folder is listed again, so the new row stands wherever the listing puts it and has to be
    // searched for by name.
    FillBookmarkFolder(parent);
    const CString name = GetFileNamePart(made);
    for (long row = 0; row < GetItemCount(); ++row) {
        // Every row was filled just now, so GetRecord cannot give null here. Folders come first,
        // so the new folder is met before a bookmark with the same title.
        if (GetRecord(row)->m_strTitle == name) {
            m_nEditMode = 1;
            SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            EditLabel(row);
            break;
        }
    }
    // True says the folder was made, even when no row matched its name.
    return true;
}

// ---- moves -----------------------------------------------------------------

void CVeskBookmarksList::ShowMoveTarget(const CString& source, const CString& folder, const CString& moved)
{
    const unsigned fills = m_nFills;
    if (m_pTree) {
        // Mending can refresh a branch and so replace its items. That is why the drop target is
        // looked up by path after this call and not before it.
        m_pTree->MendAfterMoveOut(source);
        // The tree re-reads the branch down to what moved and selects the
        // folder, which the manager then shows in the list.
        m_pTree->m_hDropTarget = m_pTree->FindItemByPath(folder);
        m_pTree->RevealPath(moved);
        // RevealPath re-reads the branch, so the item is looked up again. FindItemByPath may
        // answer with an ancestor when the folder itself is not shown, hence the comparison of
        // paths before selecting.
        const wxTreeItemId shown = m_pTree->FindItemByPath(folder);
        if (shown.IsOk() && m_pTree->GetItemPath(shown) == folder)
            m_pTree->SelectItem(shown);
    }
    // Selecting the tree item may already have filled the list. If m_nFills went from 7 to 8 and
    // the folder is the right one, a second read is saved; if it is still 7, the rows date from
    // before the move.
    if (m_strFolder != folder || m_nFills == fills)
        FillBookmarkFolder(folder);
}

bool CVeskBookmarksList::ShowFolderMove(bool bMoved, const CString& source, const CString& destination)
{
    if (bMoved) {
        // The destination is both the folder to show and the thing that moved, so the list ends up
        // inside the moved folder.
        ShowMoveTarget(source, destination, destination);
        return true;
    }
    // Whatever moved before a stop leaves both views true to the disk.
    if (m_pTree)
        m_pTree->MendAfterMoveOut(source);
    FillBookmarkFolder(m_strFolder);
    return false;
}

bool CVeskBookmarksList::MoveBookmarkFile(const CString& source, const CString& targetFolder)
{
    // Unlike the drops, this does not reset m_mover, so answers it kept from earlier moves still
    // apply.
    return MoveRecord(m_mover, source, true, targetFolder);
}

bool CVeskBookmarksList::MoveFolderContents(const CString& source, const CString& destination)
{
    return ShowFolderMove(m_mover.MoveFolderContents(source, destination), source, destination);
}

bool CVeskBookmarksList::MoveRecord(CBookmarkMover& mover, const CString& source, bool bBookmark,
                                    const CString& targetFolder)
{
    // The name is kept: store/a/docs moved into store/b becomes store/b/docs.
    const CString moved = JoinPath(targetFolder, GetFileNamePart(source));
    if (bBookmark) {
        const CBookmarkMover::RESULT result = mover.MoveBookmarkFile(source, targetFolder);
        if (result == CBookmarkMover::Moved)
            ShowMoveTarget(source, targetFolder, moved);
        // Declined returns true like Moved, but the views are refreshed for Moved alone.
        return result == CBookmarkMover::Moved || result == CBookmarkMover::Declined;
    }
    return ShowFolderMove(mover.MoveFolder(source, targetFolder), source, moved);
}

bool CVeskBookmarksList::DropOnTreeItem(long dragRow, const wxTreeItemId& target)
{
    const CBookmarkItem* record = GetRecord(dragRow);
    if (!record || !m_pTree || !m_pTree->IsValidDropTarget(record->m_strFile, target))
        return false;
    // The record goes when the list is filled anew: copies first.
    const CString source = record->m_strFile;
    const bool bBookmark = record->m_bBookmark;
    m_pTree->m_mover.Reset();
    // RevealPath starts from this item, so it has to be set before the move.
    m_pTree->m_hDropTarget = target;
    if (bBookmark) {
        // The tree's own move: it selects the moved bookmark's item (which
        // empties the list), then drops the source's item.
        const bool bMoved = m_pTree->MoveBookmarkFile(source, m_pTree->GetItemPath(target));
        m_pTree->MendAfterMoveOut(source);
        if (m_strFolder == GetParentPath(source))
            FillBookmarkFolder(m_strFolder); // the list still shows the source folder: the row is gone
        return bMoved;
    }
    return MoveRecord(m_pTree->m_mover, source, bBookmark, m_pTree->GetItemPath(target));
}

bool CVeskBookmarksList::DropOnRow(long dragRow, long targetRow)
{
    const CBookmarkItem* record = GetRecord(dragRow);
    const CBookmarkItem* target = GetRecord(targetRow);
    if (!record || !target || target->m_bBookmark || dragRow == targetRow)
        return false;
    // Copies again, because showing the result refills the list and destroys the records behind
    // both pointers.
    const CString source = record->m_strFile;
    const CString targetFolder = target->m_strFile;
    const bool bBookmark = record->m_bBookmark;
    // True when targetFolder is source or lies beneath it, which would put a folder inside itself.
    if (IsSameOrInside(targetFolder, source))
        return false;
    m_mover.Reset();
    return MoveRecord(m_mover, source, bBookmark, targetFolder);
}

// ---- the drag loop ---------------------------------------------------------

void CVeskBookmarksList::OnBeginDrag(wxListEvent& event)
{
    const CBookmarkItem* record = GetRecord(event.GetIndex());
    if (!record)
        return;
    m_nDragIndex = event.GetIndex();
    m_bDragging = true;
    m_hDropItem = wxTreeItemId();
    m_nDropRow = -1;
    wxImageList* images = GetImageList(wxIMAGE_LIST_SMALL);
    const int image = RowImage(*record);
    // RowImage gives -1 for a bookmark whose target is not on disk. The drag then starts with an
    // empty bitmap.
    const wxBitmap small = images && image >= 0 && image < images->GetImageCount() ? images->GetBitmap(image)
                                                                                   : wxBitmap();
    m_dragImage.Begin(this, CreateBookmarkDragImage(this, *record, m_nKind, small, GetItemText(m_nDragIndex)));
    m_dragImage.Move(ClientToScreen(event.GetPoint()));
    // Bound for the length of the drag only; EndDrag takes both off again.
    Bind(wxEVT_MOTION, &CVeskBookmarksList::OnDragMotion, this);
    Bind(wxEVT_LEFT_UP, &CVeskBookmarksList::OnDragRelease, this);
    // With the capture, motion and release over the tree still arrive at this window.
    CaptureMouse();
}

void CVeskBookmarksList::SetDropRow(long row)
{
    // Moves the highlight from the old row to the new one; -1 just clears it. The new row must
    // exist, while the old one is checked because the list may have become shorter.
    if (m_nDropRow == row)
        return;
    if (m_nDropRow >= 0 && m_nDropRow < GetItemCount())
        SetItemState(m_nDropRow, 0, wxLIST_STATE_DROPHILITED);
    m_nDropRow = row;
    if (row >= 0)
        SetItemState(row, wxLIST_STATE_DROPHILITED, wxLIST_STATE_DROPHILITED);
}

long CVeskBookmarksList::RowAt(const wxPoint& point) const
{
    // The control's own hit test counts from below its header; the rows'
    // rectangles count from the top of the client area, like point.
    const long last = std::min<long>(GetItemCount(), GetTopItem() + GetCountPerPage() + 2);
    // Only the rows in view are tried, with two to spare for one cut off at the bottom. With 100
    // rows, row 40 on top and 10 to a page, these are rows 40 to 51.
    for (long row = std::max(0L, GetTopItem()); row < last; ++row) {
        wxRect rect;
        if (GetItemRect(row, rect, wxLIST_RECT_BOUNDS) && rect.Contains(point))
            return row;
    }
    return -1;
}

long CVeskBookmarksList::RowHeight() const
{
    wxRect rect;
    // The first row stands for the others, as report rows share one height. An empty list gives 0.
    return GetItemCount() > 0 && GetItemRect(0, rect) ? rect.height : 0;
}

void CVeskBookmarksList::TrackDrop(const wxPoint& screen)
{
    // Decides where a drop at this point would land and leaves the answer in m_hDropItem or
    // m_nDropRow, at most one of them set. OnDragRelease runs it once more and then reads them.
    const CBookmarkItem* dragged = GetRecord(m_nDragIndex);
    bool bValid = false;
    wxTreeItemId item;
    long row = -1;
    // The edges a window's border takes do not count as inside.
    wxRect treeRect = m_pTree ? m_pTree->GetScreenRect() : wxRect();
    // A tree at x 100 and y 50, 200 wide and 300 high, counts from x 101 to 299 and from y 51 to
    // 348.
    treeRect.x += 1;
    treeRect.width -= 1;
    treeRect.y += 1;
    treeRect.height -= 2;
    wxRect listRect = GetScreenRect();
    listRect.y += 1;
    listRect.width -= 1;
    listRect.height -= 2;
    const bool bOverTree = dragged && m_pTree && treeRect.Contains(screen);
    const bool bOverList = dragged && !bOverTree && listRect.Contains(screen);
    if (bOverTree) {
        const wxPoint point = m_pTree->ScreenToClient(screen);
        // Scrolling comes before the hit test, so the item found is the one under the mouse
        // afterwards.
        ScrollAtEdges(m_pTree, point, 15, m_pTree->LineHeight());
        int flags = 0;
        item = m_pTree->HitTest(point, flags);
        bValid = item.IsOk() && m_pTree->IsValidDropTarget(dragged->m_strFile, item);
        if (!bValid)
            item = wxTreeItemId();
    } else if (bOverList) {
        const wxPoint point = ScreenToClient(screen);
        ScrollAtEdges(this, point, 30, static_cast<int>(RowHeight()));
        row = RowAt(point);
        const CBookmarkItem* target = GetRecord(row);
        bValid = target && row != m_nDragIndex && !target->m_bBookmark;
        if (!bValid)
            row = -1;
    }
    // Outside both controls the image hides.
    if (bOverTree || bOverList)
        m_dragImage.Move(screen);
    else
        m_dragImage.Hide();
    // Done only when the item changes. Restarting the timer at each motion would keep it from
    // firing while the mouse trembles over one folder.
    if (m_pTree && m_hDropItem != item) {
        if (m_hDropItem.IsOk())
            m_pTree->SetItemDropHighlight(m_hDropItem, false);
        if (item.IsOk())
            m_pTree->SetItemDropHighlight(item, true);
        m_pTree->m_hHoverItem = item;
        if (item.IsOk())
            m_pTree->m_hoverTimer.Start(CVeskBookmarksTree::kHoverMilliseconds);
        else
            m_pTree->m_hoverTimer.Stop();
    }
    m_hDropItem = item;
    // The tree's OnHoverTimer opens a folder only when m_hHoverItem and m_hDropTarget are the same
    // item, so both are set from here.
    if (m_pTree)
        m_pTree->m_hDropTarget = item;
    SetDropRow(row);
    SetCursor(wxCursor(bValid ? wxCURSOR_HAND : wxCURSOR_NO_ENTRY));
}

void CVeskBookmarksList::OnDragMotion(wxMouseEvent& event)
{
    if (m_bDragging)
        TrackDrop(ClientToScreen(event.GetPosition()));
}

void CVeskBookmarksList::EndDrag()
{
    m_bDragging = false;
    m_dragImage.End();
    Unbind(wxEVT_MOTION, &CVeskBookmarksList::OnDragMotion, this);
    Unbind(wxEVT_LEFT_UP, &CVeskBookmarksList::OnDragRelease, this);
    // The capture is already gone when OnCaptureLost leads here, and ReleaseMouse without it
    // asserts.
    if (HasCapture())
        ReleaseMouse();
    SetCursor(wxNullCursor);
    if (m_pTree) {
        m_pTree->m_hoverTimer.Stop();
        if (m_hDropItem.IsOk())
            m_pTree->SetItemDropHighlight(m_hDropItem, false);
    }
}

void CVeskBookmarksList::OnDragRelease(wxMouseEvent& event)
{
    if (!m_bDragging)
        return;
    TrackDrop(ClientToScreen(event.GetPosition()));
    // Both targets are copied because SetDropRow clears one of them. The drag ends before the
    // drop, since a move can rebuild rows and items and should not run with the mouse captured.
    const wxTreeItemId item = m_hDropItem;
    const long row = m_nDropRow;
    SetDropRow(-1);
    EndDrag();
    if (item.IsOk())
        DropOnTreeItem(m_nDragIndex, item);
    else if (row >= 0)
        DropOnRow(m_nDragIndex, row);
    // The move may have deleted the item this names.
    m_hDropItem = wxTreeItemId();
}

void CVeskBookmarksList::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    if (m_bDragging) {
        // A lost capture drops nothing; it only clears the highlight and the drag state.
        SetDropRow(-1);
        EndDrag();
    }
}
