/*
 * Follows a drag over a browser tree from entry to drop and queues the resulting copy work. Each
 * move goes through DragOver, which chooses the drop item, highlights it and returns the effect.
 * At the drop, OnDrop decides whether data is wanted, OnData fetches it into the data object, and
 * DropData checks it and queues the work with CallAfter. The drop item must survive from the last
 * move to DropData, although a leave event may clear it in between. The global g_hDragSourceTree
 * tells whether the drag began in one of this program's trees.
 */
#include "veskzip/browsers/VeskDropTarget.h"

#include "veskzip/browsers/VeskDragDropTree.h"
#include "veskzip/frame/MainFrame.h"
#include "veskzip/archivebrowser/VeskArchiveTree.h"
#include "veskzip/filebrowser/VeskFileTree.h"

#include <unistd.h>
#include <wx/toplevel.h>

// What a drop delivers: this process's private format (a payload of
// another process is refused) or a file list.
class CVeskDropTarget::CDropData : public wxDataObject
{
public:
    // The same formats in both directions: wx asks which formats the target
    // takes with the direction Get.
    wxDataFormat GetPreferredFormat(Direction) const override { return GetOwnDragFormat(); }
    size_t GetFormatCount(Direction) const override { return 2; }
    void GetAllFormats(wxDataFormat* formats, Direction) const override
    {
        formats[0] = GetOwnDragFormat();
        formats[1] = GetUriListFormat();
    }
    // The object only receives data, so it reports a size of zero and GetDataHere refuses.
    size_t GetDataSize(const wxDataFormat&) const override { return 0; }
    bool GetDataHere(const wxDataFormat&, void*) const override { return false; }
    bool SetData(const wxDataFormat& format, size_t len, const void* buffer) override
    {
        // Clearing first means that a refused payload leaves nothing of an earlier drop behind.
        Clear();
        if (format == GetOwnDragFormat()) {
            DRAGPAYLOAD payload;
            if (!DecodeDragPayload(buffer, len, payload) || payload.nProcessId != static_cast<long>(::getpid()))
                return false;
            m_payload = payload;
            m_bOwn = true;
            return true;
        }
        if (format == GetUriListFormat()) {
            // A list that parses to no paths counts as a failure, like an unknown format.
            m_arrPaths = ParseUriList(buffer, len);
            return !m_arrPaths.empty();
        }
        return false;
    }
    void Clear()
    {
        m_bOwn = false;
        m_payload = DRAGPAYLOAD();
        m_arrPaths.clear();
    }

    bool m_bOwn = false;
    DRAGPAYLOAD m_payload;
    std::vector<CString> m_arrPaths;
};

CVeskDropTarget::CVeskDropTarget(CVeskDragDropTree* tree) : m_pTree(tree), m_pData(new CDropData)
{
    // SetDataObject takes ownership; m_pData stays valid as a typed pointer to the same object for
    // as long as the target keeps it.
    SetDataObject(m_pData);
    SetDefaultAction(wxDragCopy);
}

bool CVeskDropTarget::SetDropData(const wxDataFormat& format, const std::string& bytes)
{
    return m_pData->SetData(format, bytes.size(), bytes.data());
}

// Forgets the previous drag before the first move is handled. Without this, OnDrop could fall back
// on an item left over from an earlier drag.
wxDragResult CVeskDropTarget::OnEnter(wxCoord x, wxCoord y, wxDragResult def)
{
    m_pSourceTree = nullptr;
    m_hFirstDropItem = m_hLeftDropItem = wxTreeItemId();
    m_hLastHit = m_hLastAnswer = wxTreeItemId();
    return OnDragOver(x, y, def);
}

wxDragResult CVeskDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult)
{
    // Only the offered formats are known during a move; the content arrives in OnData. The
    // suggested effect is ignored, since the answer is copy or none.
    const wxDataFormat format = GetMatchingPair();
    DRAGDATA data = DRAGDATA::None;
    if (format == GetOwnDragFormat())
        data = DRAGDATA::Own;
    else if (format == GetUriListFormat())
        data = DRAGDATA::List;
    return DragOver(wxPoint(x, y), data);
}

void CVeskDropTarget::OnLeave()
{
    // GTK leaves the tree just before a drop on it too: the drop item is
    // kept for that drop.
    m_hLeftDropItem = m_hDropItem;
    LeaveTree();
}

// Returning false ends the drop here, and wx then does not call OnData. The operation test is made
// again because work may have started since the last move.
bool CVeskDropTarget::OnDrop(wxCoord, wxCoord)
{
    if (!m_hDropItem.IsOk())
        m_hDropItem = m_hLeftDropItem;
    m_hLeftDropItem = wxTreeItemId();
    m_pTree->StopHoverTimer();
    return m_hDropItem.IsOk() && !m_pTree->IsOperationRunning();
}

wxDragResult CVeskDropTarget::OnData(wxCoord, wxCoord, wxDragResult)
{
    // GetData fills m_pData through its SetData, so a refused payload ends up in this branch too.
    if (!GetData()) {
        m_pData->Clear();
        LeaveTree();
        return wxDragNone;
    }
    return DropData();
}

void CVeskDropTarget::LeaveTree()
{
    m_pTree->StopHoverTimer();
    SetDropItem(wxTreeItemId());
    // Dropping the cached answer makes the next move ask the tree again, even over the same item.
    m_hLastHit = m_hLastAnswer = wxTreeItemId();
}

void CVeskDropTarget::SetDropItem(const wxTreeItemId& item)
{
    // Moves within one item stop here, so the highlight is not switched off and on again.
    if (m_hDropItem == item)
        return;
    if (m_hDropItem.IsOk())
        m_pTree->SetItemDropHighlight(m_hDropItem, false);
    m_hDropItem = item;
    if (item.IsOk())
        m_pTree->SetItemDropHighlight(item, true);
}

wxDragResult CVeskDropTarget::DragOver(const wxPoint& point, DRAGDATA data)
{
    CVeskDragDropTree* tree = m_pTree;
    if (data == DRAGDATA::None || tree->IsOperationRunning()) {
        LeaveTree();
        return wxDragNone;
    }

    int flags = 0;
    const wxTreeItemId hit = tree->HitTest(point, flags);
    wxTreeItemId dropItem;
    // The mask covers an item's icon and label; a pointer beside them, on the indent or the empty
    // space to the right, finds no drop item.
    if (hit.IsOk() && (flags & wxTREE_HITTEST_ONITEM)) {
        if (!m_hFirstDropItem.IsOk())
            m_hFirstDropItem = hit;
        // The answer may open an archive: asked once per item hit.
        if (hit != m_hLastHit) {
            m_hLastHit = hit;
            // A refusal is cached as well: an invalid answer is kept until the pointer hits
            // another item.
            m_hLastAnswer = tree->GetDropTargetItem(hit);
        }
        dropItem = m_hLastAnswer;
    }
    // Near an edge the tree scrolls by one line or column; the item under
    // the pointer is found again at the next move.
    const wxSize size = tree->GetClientSize();
    // In a tree 400 pixels high, y from 370 on scrolls down and y below 30 scrolls up. The bottom
    // is tested first, so it wins where the two zones overlap in a very low window.
    if (point.y >= size.GetHeight() - 30)
        tree->ScrollByUnits(0, 1);
    else if (point.y < 30)
        tree->ScrollByUnits(0, -1);
    if (point.x < 25)
        tree->ScrollByUnits(-1, 0);
    else if (point.x >= size.GetWidth() - 10)
        tree->ScrollByUnits(1, 0);

    // Compared before SetDropItem, which overwrites the old item.
    const bool bChanged = dropItem != m_hDropItem;
    SetDropItem(dropItem);
    if (!dropItem.IsOk())
        tree->StopHoverTimer();
    else if (bChanged || !tree->m_nHoverTimer)
        tree->StartHoverTimer();
    if (!dropItem.IsOk())
        return wxDragNone;

    // A file list from another program needs the tree's consent.
    if (data == DRAGDATA::List) {
        const CMainFrame* frame = dynamic_cast<CMainFrame*>(wxGetTopLevelParent(tree));
        if (!tree->CanDragItem(dropItem))
            return wxDragNone;
        // The archive tree takes a list only with the option on and no drag of this program
        // running; the file tree has no such condition.
        if (tree->GetTreeKind() == 1 &&
            (!frame || !frame->GetOptions().m_bEnableDraggingToArchiveFromOtherApplications || g_hDragSourceTree))
            return wxDragNone;
        if (tree->GetTreeKind() != 1 && tree->GetTreeKind() != 2)
            return wxDragNone;
    }
    return wxDragCopy;
}

// The window handle names the exact tree the drag began in, so it is tried first. The kind serves
// as fallback when no handle is set or none matches.
CVeskDragDropTree* CVeskDropTarget::FindSourceTree(int nTreeKind) const
{
    const CMainFrame* frame = dynamic_cast<CMainFrame*>(wxGetTopLevelParent(m_pTree));
    if (!frame)
        return nullptr;
    CVeskDragDropTree* trees[] = {frame->GetArchiveTree(), frame->GetFileTree()};
    for (CVeskDragDropTree* tree : trees)
        if (tree && g_hDragSourceTree && tree->GetSafeHwnd() == g_hDragSourceTree)
            return tree;
    for (CVeskDragDropTree* tree : trees)
        if (tree && tree->GetTreeKind() == nTreeKind)
            return tree;
    return nullptr;
}

wxDragResult CVeskDropTarget::DropData()
{
    CVeskDragDropTree* tree = m_pTree;
    // Everything needed later is copied first, because Clear empties the data object and LeaveTree
    // resets m_hDropItem.
    const wxTreeItemId dropItem = m_hDropItem;
    const bool bOwn = m_pData->m_bOwn;
    const DRAGPAYLOAD payload = m_pData->m_payload;
    std::vector<CString> paths = m_pData->m_arrPaths;
    m_pData->Clear();
    LeaveTree();
    // Read before the global is reset below; the archive tree's check on file lists still needs
    // it.
    const bool bFromOwnTree = g_hDragSourceTree != nullptr;
    CVeskDragDropTree* source = bOwn ? FindSourceTree(payload.nTreeKind) : nullptr;
    g_hDragSourceTree = nullptr;
    const CMainFrame* frame = dynamic_cast<CMainFrame*>(wxGetTopLevelParent(tree));
    if (!frame || !dropItem.IsOk() || tree->IsOperationRunning())
        return wxDragNone;

    // The work runs once the drag has ended, so the program that dragged is
    // not kept waiting through a copy and its questions.
    if (bOwn) {
        if (!source)
            return wxDragNone;
        // True as soon as either end is not the file tree. The dragged item is the source's
        // selection now, captured before the queued work runs.
        if (payload.nTreeKind != 2 || tree->GetTreeKind() != 2) {
            m_pSourceTree = source;
            const wxTreeItemId dragItem = source->GetSelection();
            tree->CallAfter([source, tree, dragItem, dropItem] {
                // Another operation may have started between queueing and running, so the check is
                // repeated.
                if (tree->IsOperationRunning())
                    return;
                source->m_pReportTree = tree;
                tree->m_hTargetItem = dropItem;
                source->DropTreeItem(dragItem, dropItem);
            });
            return wxDragCopy;
        }
        // A file-tree item dropped on the file tree is a file list.
        paths = {payload.strPath};
    }
    if (paths.empty())
        return wxDragNone;
    if (tree->GetTreeKind() == 1) {
        if (!frame->GetOptions().m_bEnableDraggingToArchiveFromOtherApplications || bFromOwnTree)
            return wxDragNone;
    } else if (tree->GetTreeKind() == 2) {
        const CString folder = tree->GetItemPath(dropItem);
        // One path that would land on itself refuses the whole drop, before anything is queued.
        for (const CString& path : paths)
            if (CVeskDragDropTree::IsDropOntoItself(path, folder))
                return wxDragNone;
    } else {
        return wxDragNone;
    }
    tree->CallAfter([tree, dropItem, paths] {
        if (tree->IsOperationRunning())
            return;
        tree->ResetExternalDrop();
        tree->m_pReportTree = tree;
        tree->m_hTargetItem = dropItem;
        // For three paths DropExternalFile gets false, true, true. A false result skips the
        // remaining paths, but the closing steps after the loop still run.
        bool bMore = false;
        for (const CString& path : paths) {
            if (!tree->DropExternalFile(path, dropItem, bMore))
                break;
            bMore = true;
        }
        tree->EndExternalDrop();
        // A password given for this drop serves it only.
        if (CMainFrame* owner = dynamic_cast<CMainFrame*>(wxGetTopLevelParent(tree)))
            owner->WipePackPassword();
    });
    return wxDragCopy;
}
