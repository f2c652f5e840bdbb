// The file tree's drags: an item dragged out as its path, and where a drop
// may land.
#include "veskzip/filebrowser/VeskFileTree.h"

#include "platform/FileSystem.h"
#include "veskzip/browsers/FileIconList.h"
#include "veskzip/browsers/VeskDataSource.h"
#include "veskzip/frame/MainFrame.h"

#include <unistd.h>

// An item can be dragged only if it has a path that exists on disk at this moment. The root and
// its direct children stay put.
bool CVeskFileTree::CanDragFileItem(const wxTreeItemId& item) const
{
    if (!item.IsOk() || IsPlaceholder(item))
        return false;
    const wxTreeItemId parent = GetItemParent(item);
    if (!parent.IsOk() || parent == GetRootItem())
        return false;
    const CString path = GetItemPath(item);
    return !path.IsEmpty() && GetFileStatus(path).bExists;
}

// Returns the hit item when a drop may land on it and an invalid item otherwise, so the caller
// needs only IsOk. The checks on tree items come first, those on paths after them.
wxTreeItemId CVeskFileTree::GetDropTargetItem(const wxTreeItemId& hit)
{
    // Quick Access holds links: nothing is dropped into it, from any drag.
    if (!hit.IsOk() || IsPlaceholder(hit) || hit == m_hQuickAccessItem || hit == GetRootItem())
        return wxTreeItemId();
    // BeginItemDrag sets -1 for a drag that began in this tree. Dragging /a/b then rules out /a/b
    // itself, its parent /a and everything below it such as /a/b/c, while /a/d stays allowed.
    if (m_nOwnDrag == -1) {
        if (hit == m_hDragItem || hit == GetItemParent(m_hDragItem))
            return wxTreeItemId();
        for (wxTreeItemId above = GetItemParent(hit); above.IsOk(); above = GetItemParent(above))
            if (above == m_hDragItem)
                return wxTreeItemId();
    }
    const CString path = GetItemPath(hit);
    if (path.IsEmpty() || !IsFolderPath(path))
        return wxTreeItemId();
    const CMainFrame* frame = GetFrame();
    // The configured folder may end in a slash, which the exact comparison would otherwise miss.
    if (frame && !frame->GetSugarSyncLinkFolder().IsEmpty() &&
        path == TrimTrailingSlashes(frame->GetSugarSyncLinkFolder()))
        return wxTreeItemId();
    // The same folders under other names (Quick Access, links) count too.
    if (m_nOwnDrag == -1 && IsDropOntoItself(m_strDragPath, path))
        return wxTreeItemId();
    return hit;
}

wxBitmap CVeskFileTree::CreateItemDragImage(const wxTreeItemId& item) const
{
    return MakeItemDragImage(item, CFileIconList::GetLargeIcon(GetItemPath(item)), GetItemImage(item));
}

std::unique_ptr<CVeskDataSource> CVeskFileTree::BeginItemDrag(const wxTreeItemId& item)
{
    if (!item.IsOk() || IsOperationRunning())
        return nullptr;
    m_hDragItem = item;
    SelectItem(item);
    if (!CanDragFileItem(item))
        return nullptr;
    // From here on the drag state is set and EndItemDrag has to clear it. The returns above leave
    // it untouched.
    m_nOwnDrag = -1;
    m_strDragPath = GetItemPath(item);
    DRAGPAYLOAD payload;
    payload.nProcessId = static_cast<long>(::getpid());
    payload.nTreeKind = GetTreeKind();
    payload.strPath = m_strDragPath;
    auto source = std::make_unique<CVeskDataSource>(payload);
    source->OfferList({m_strDragPath});
    g_hDragSourceTree = GetSafeHwnd();
    m_dragImage = CreateItemDragImage(item);
    return source;
}

void CVeskFileTree::EndItemDrag()
{
    m_nOwnDrag = 0;
    g_hDragSourceTree = nullptr;
}

void CVeskFileTree::OnBeginDrag(wxTreeEvent& event)
{
    std::unique_ptr<CVeskDataSource> source = BeginItemDrag(event.GetItem());
    if (!source)
        return;
    // The source has to live, and the drag state has to stay set, until DragOut returns.
    DragOut(*source, event.GetPoint());
    EndItemDrag();
}
